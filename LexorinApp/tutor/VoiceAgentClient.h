#pragma once

#include "TutorAudioPipeline.h"
#include "VoiceAgentConversation.h"
#include "tutor/VoiceAgentError.h"
#include "tutor/VoiceAgentTranscript.h"

#include <QPointer>
#include <QWebSocket>

#include <chrono>
#include <optional>

// The voice-agent service's conversation over a plain WebSocket (the signed address the
// backend hands out). On open it sends `conversation_initiation_client_data` without any
// override and waits for the service's metadata; then the microphone streams at the input
// format in chunks (silence while muted: the service closes an idle socket), the agent's
// audio plays at the output format, every `ping` is answered with a `pong` of its event id,
// and the transcript grows from the learner's transcripts and the agent's responses. The
// agent is speaking while its audio plays. A normal close ends the conversation; an `error`
// event or an abnormal close fails it with a Russian text. The sound runs on the audio
// thread (TutorAudioPipeline); this object lives on the interface thread.
class VoiceAgentClient final : public VoiceAgentConversation {
    Q_OBJECT

public:
    struct Options {
        // Opened, but no metadata: given up after this.
        std::chrono::milliseconds answerTimeout{15'000};
        std::chrono::milliseconds chunk{80};
        bool echoCancellation = true;
    };

    explicit VoiceAgentClient(QObject* parent = nullptr);
    explicit VoiceAgentClient(Options options, QObject* parent = nullptr);
    ~VoiceAgentClient() override;

    QCoro::Task<void> start(QUrl conversationUrl, std::stop_token stop) override;
    QCoro::Task<void> sendContextualUpdate(QString text) override;
    QCoro::Task<void> toggleMute() override;
    QCoro::Task<void> interrupt() override;
    QCoro::Task<void> end() override;

    QList<VoiceAgentMessage> messages() const override { return m_transcript.messages(); }
    AgentState agentState() const override { return m_agentState; }
    bool isMuted() const override { return m_muted; }
    Status status() const override { return m_status; }
    QString failure() const override { return m_failure; }

    // The formats the service chose (after start).
    int inputSampleRate() const { return m_inputRate; }
    int outputSampleRate() const { return m_outputRate; }
    QString conversationId() const { return m_conversationId; }

signals:
    // The start sequence reached an outcome (metadata and audio open, a failure, a stop).
    void settled();
    // The socket is gone, while end() waits for it.
    void closed();

private:
    void receive(const QString& message);
    void receiveMetadata(const VoiceAgentProtocol::ServerEvent& event);
    void socketClosed();
    void sendChunk(const QByteArray& pcm);
    void settle();
    void setAgentState(AgentState state);
    void setStatus(Status status);
    void fail(const VoiceAgentError& error);
    void stopAudio();
    bool send(const QByteArray& message);

    const Options m_options;
    QWebSocket m_socket;
    QPointer<TutorAudioPipeline> m_audio;
    VoiceAgentTranscript m_transcript;
    Status m_status = Status::idle;
    AgentState m_agentState = AgentState::listening;
    QString m_failure;
    std::optional<VoiceAgentError> m_error;
    QString m_conversationId;
    int m_inputRate = 0;
    int m_outputRate = 0;
    bool m_muted = false;
    bool m_ending = false;
    bool m_cancelled = false;
    bool m_opened = false;
    bool m_awaitingStart = false;
    bool m_closeAnnounced = false;
    bool m_awaitingClose = false;
};
