#pragma once

#include "EchoReferenceTape.h"
#include "tutor/AgentAudioQueue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

class EchoCanceller;
class QAudioSink;
class QAudioSource;
class QIODevice;
class QTimer;
struct SpeexResamplerState_;

// The tutor's sound, on the audio thread: the microphone read at the conversation's input
// rate and handed on in chunks, the agent's audio queued by event id and played at its
// output rate, and the echo canceller between them, fed with what is played (resampled to
// the input rate). Every method runs on the thread the pipeline lives on; the signals reach
// the client queued.
class TutorAudioPipeline : public QObject {
    Q_OBJECT

public:
    struct Settings {
        int inputRate = 16000;
        int outputRate = 16000;
        std::chrono::milliseconds chunk{80};
        bool echoCancellation = true;
        // Sound server device ids; empty: the desktop's default microphone and speaker.
        QByteArray inputDevice;
        QByteArray outputDevice;
    };

    explicit TutorAudioPipeline(Settings settings);
    ~TutorAudioPipeline() override;

    void open();
    void play(qint64 eventId, const QByteArray& pcm);
    // The service's interruption: queued and later audio of event ids up to `eventId` is
    // dropped, and what the speaker holds is flushed.
    void interrupt(qint64 eventId);
    // The learner's: everything queued and the rest of the turns received so far.
    void interruptLocally();
    void close();

    int chunkBytes() const;

signals:
    void opened();
    void failed(const QString& description);
    // A chunk of the microphone, echo cancelled, `chunk` long.
    void chunkReady(const QByteArray& pcm);
    void playingChanged(bool playing);

private:
    void readMicrophone();
    void feedSpeaker();
    void flushSpeaker();
    void updatePlaying();
    void remember(const QByteArray& played);
    qint64 nowIndex() const;

    const Settings m_settings;
    QAudioSource* m_source = nullptr;
    QIODevice* m_microphone = nullptr;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_speaker = nullptr;
    QTimer* m_feedTimer = nullptr;
    AgentAudioQueue m_queue;
    std::unique_ptr<EchoCanceller> m_echo;
    SpeexResamplerState_* m_resampler = nullptr;
    QByteArray m_heard; // microphone samples not yet a whole frame
    QByteArray m_chunk; // processed samples not yet a whole chunk
    // The echo canceller's far end. Indices count input-rate samples on m_clock.
    EchoReferenceTape m_tape;
    qint64 m_scheduledEnd = 0;           // where the audio written so far stops sounding
    qint64 m_heardCount = 0;             // microphone samples read so far
    std::deque<qint64> m_readOffsets;    // read time minus samples read, for the last reads
    std::optional<qint64> m_heardOffset; // the microphone's sample count to the clock's index
    QElapsedTimer m_clock;
    qint64 m_playingUntilMs = 0;
    bool m_playing = false;
};
