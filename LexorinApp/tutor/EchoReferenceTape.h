#pragma once

#include <QByteArray>

// What the speaker played, on the microphone's time line: PCM16 samples at the input rate
// placed at the absolute sample index (on a monotonic clock) at which they were due to
// sound. The echo canceller reads the far end for each microphone frame from it, so the
// pairing holds however the sound server groups its buffers. Silence where nothing played.
class EchoReferenceTape {
public:
    explicit EchoReferenceTape(qint64 capacitySamples) : m_capacity(capacitySamples) {}

    // Places samples from `index` on, over whatever was there.
    void record(qint64 index, const QByteArray& pcm);
    // `samples` samples from `index`: what was recorded there, silence elsewhere.
    QByteArray read(qint64 index, qint64 samples) const;
    // Drops everything (an interrupted turn that will not sound).
    void clear();

private:
    qint64 m_capacity;
    qint64 m_start = 0; // the index of m_samples[0]
    QByteArray m_samples;
};
