#pragma once

#include <QByteArray>

#include <memory>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

// Takes the tutor's own voice out of the microphone signal: speexdsp's adaptive echo
// canceller, fed with what the speaker played (the far end) frame by frame beside what the
// microphone heard, followed by its residual echo suppressor. PCM16 mono at one rate.
class EchoCanceller {
public:
    // `frameSamples`: the samples per call (10 to 20 ms); `tailSamples`: the longest echo
    // path it learns (the delay between playing and hearing, plus the room).
    EchoCanceller(int sampleRate, int frameSamples, int tailSamples);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    int frameSamples() const { return m_frameSamples; }
    int frameBytes() const { return m_frameSamples * 2; }
    // One frame of the microphone with the echo of `played` (one frame of the speaker's
    // signal, at the same moment or earlier) removed. Both are exactly frameBytes() long.
    QByteArray process(const QByteArray& microphone, const QByteArray& played);

private:
    int m_frameSamples;
    SpeexEchoState_* m_echo = nullptr;
    SpeexPreprocessState_* m_preprocess = nullptr;
};
