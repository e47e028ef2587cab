#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

// A stand-in for the voice-agent service: a WebSocket server on 127.0.0.1 with a free port
// that takes one conversation at a time, records what the client sends (with the time
// each message arrived) and plays what a test scripts: the metadata, the agent's audio
// (a real tone, in chunks), responses, transcripts, interruptions, pings, an error event,
// a close with any code, or a connection dropped without a close.
class StandInAgentService : public QObject {
    Q_OBJECT

public:
    struct Received {
        QJsonObject message; // empty when the text was not a JSON object
        QByteArray text;
        qint64 atMs = 0; // since the conversation opened
    };

    StandInAgentService();
    ~StandInAgentService() override;

    // The conversation address, ws://127.0.0.1:<port>/v1/convai/conversation?agent_id=...
    QUrl url() const;
    // Answer the client's initiation with metadata at these formats (the default); with
    // `answer` false, say nothing until told.
    void answerInitiation(bool answer, int inputRate = 16000, int outputRate = 16000);

    // The current conversation's socket, if one is open.
    QWebSocket* connection() const { return m_connection; }
    int conversationsOpened() const { return m_opened; }

    void sendJson(const QJsonObject& message);
    void sendText(const QByteArray& message);
    void sendMetadata(int inputRate = 16000, int outputRate = 16000);
    // The PCM as audio events of `chunkMs` each, all with `eventId`.
    void sendAudio(qint64 eventId, const QByteArray& pcm, int rate, int chunkMs = 250);
    void sendAgentResponse(const QString& text, qint64 eventId);
    void sendCorrection(const QString& original, const QString& corrected, qint64 eventId);
    void sendUserTranscript(const QString& text, qint64 eventId);
    void sendInterruption(qint64 eventId);
    void sendPing(qint64 eventId, int pingMs = 20);
    void sendError(const QString& message);
    void closeConversation(QWebSocketProtocol::CloseCode code, const QString& reason = {});
    // The TCP connection dropped without a close frame.
    void dropConversation();

    const QList<Received>& received() const { return m_received; }
    // The received messages of one type ("user_audio_chunk" for the audio, which has none).
    QList<Received> receivedOfType(const QString& type) const;
    // The decoded audio of every chunk received, in order.
    QList<QByteArray> audioChunks() const;
    // How the client closed the last conversation; nothing while it is open or when it
    // dropped without a close frame.
    std::optional<int> clientCloseCode() const { return m_clientCloseCode; }
    QString clientCloseReason() const { return m_clientCloseReason; }
    bool isClosed() const { return !m_connection; }

    bool waitForConnection(int timeoutMs = 10000);
    bool waitForMessages(const QString& type, int count, int timeoutMs = 10000);
    bool waitForClose(int timeoutMs = 10000);

    // A sine tone, PCM16 mono.
    static QByteArray tone(double hertz, int milliseconds, int rate, double amplitude = 0.5);

signals:
    void messageReceived(const QJsonObject& message);
    void conversationOpened();
    void conversationClosed();

private:
    void accept();

    QWebSocketServer m_server;
    QPointer<QWebSocket> m_connection;
    QList<Received> m_received;
    QElapsedTimer m_clock;
    bool m_answer = true;
    int m_inputRate = 16000;
    int m_outputRate = 16000;
    int m_opened = 0;
    std::optional<int> m_clientCloseCode;
    QString m_clientCloseReason;
};
