/*
 * Holds at most capacity samples, addressed by absolute index. record writes samples in, growing
 * or restarting the window, and read copies out its overlap with a range, filling the rest with
 * zeros.
 */
#include "EchoReferenceTape.h"

#include <algorithm>
#include <cstring>

void EchoReferenceTape::record(qint64 index, const QByteArray& pcm)
{
    const qint64 count = pcm.size() / 2;
    if (count == 0) {
        return;
    }
    // With start 0, 100 samples held and capacity 64000, a write at index 70000 restarts the tape,
    // while a write at index 500 pads the gap with silence.
    if (m_samples.isEmpty() || index < m_start || index > m_start + m_samples.size() / 2 + m_capacity) {
        m_start = index;
        m_samples.clear();
    }
    const qint64 offset = index - m_start;
    const qint64 end = offset + count;
    if (end * 2 > m_samples.size()) {
        m_samples.append(QByteArray(end * 2 - m_samples.size(), '\0'));
    }
    std::memcpy(m_samples.data() + offset * 2, pcm.constData(), size_t(count) * 2);
    // Keep the last `capacity` samples.
    const qint64 excess = m_samples.size() / 2 - m_capacity;
    if (excess > 0) {
        m_samples.remove(0, excess * 2);
        m_start += excess;
    }
}

QByteArray EchoReferenceTape::read(qint64 index, qint64 samples) const
{
    QByteArray out(samples * 2, '\0');
    const qint64 from = std::max(index, m_start);
    const qint64 to = std::min(index + samples, m_start + m_samples.size() / 2);
    if (from < to) {
        std::memcpy(out.data() + (from - index) * 2, m_samples.constData() + (from - m_start) * 2,
                    size_t(to - from) * 2);
    }
    return out;
}

void EchoReferenceTape::clear()
{
    // m_start is left as it is, because the next record restarts the tape once the buffer is
    // empty.
    m_samples.clear();
}
