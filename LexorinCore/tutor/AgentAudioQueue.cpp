/*
 * The agent's playback queue. append stores even-length chunks whose event is past the cut-off;
 * take drains them front to back across chunk boundaries; the interrupt calls raise the cut-off
 * and drop the affected chunks. m_queuedBytes always equals the unplayed bytes still queued, and
 * every method adjusts it as it adds, plays or drops audio.
 */
#include "AgentAudioQueue.h"

#include <algorithm>

bool AgentAudioQueue::append(qint64 eventId, const QByteArray& pcm)
{
    // This is recorded even for dropped chunks, so a local interruption also covers events whose
    // audio was never queued.
    m_highestReceived = std::max(m_highestReceived, eventId);
    // An odd trailing byte is cut so every chunk holds whole samples: 5 bytes queue 4, and 1 byte
    // queues nothing.
    const qsizetype usable = pcm.size() - pcm.size() % 2;
    if (eventId <= m_cutOff || usable == 0) {
        return false;
    }
    m_chunks.push_back({eventId, pcm.left(usable)});
    m_queuedBytes += usable;
    return true;
}

void AgentAudioQueue::interrupt(qint64 eventId)
{
    m_cutOff = std::max(m_cutOff, eventId);
    const auto cut = [this](const Chunk& chunk) {
        return chunk.eventId <= m_cutOff;
    };
    for (const Chunk& chunk : m_chunks) {
        if (cut(chunk)) {
            // A partly played chunk removes only its unplayed remainder, keeping the byte count in
            // step with the chunks that are erased next.
            m_queuedBytes -= chunk.pcm.size() - chunk.played;
        }
    }
    m_chunks.erase(std::remove_if(m_chunks.begin(), m_chunks.end(), cut), m_chunks.end());
}

void AgentAudioQueue::interruptLocally()
{
    m_cutOff = std::max(m_cutOff, m_highestReceived);
    clear();
}

QByteArray AgentAudioQueue::take(qsizetype maxBytes)
{
    // Rounding down keeps the output even, and a zero or negative maxBytes returns nothing. With
    // maxBytes 7 and two 4-byte chunks, the result is 4 + 2 bytes, and the second chunk is left
    // with played at 2.
    maxBytes -= maxBytes % 2;
    QByteArray out;
    while (maxBytes > out.size() && !m_chunks.empty()) {
        Chunk& chunk = m_chunks.front();
        const qsizetype count = std::min(maxBytes - out.size(), chunk.pcm.size() - chunk.played);
        out.append(chunk.pcm.constData() + chunk.played, count);
        chunk.played += count;
        m_queuedBytes -= count;
        if (chunk.played == chunk.pcm.size()) {
            m_chunks.pop_front();
        }
    }
    return out;
}

void AgentAudioQueue::clear()
{
    m_chunks.clear();
    m_queuedBytes = 0;
}
