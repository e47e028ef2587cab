/*
 * Runs a local WebSocket server that holds at most one client conversation, logs each text message
 * with its arrival time since that conversation opened, and sends scripted JSON events back.
 * accept() makes each new socket the current connection, aborting any earlier one and resetting
 * the log, the close details and the clock. The socket's handlers fill m_received, answer an
 * initiation when told to, and clear m_connection on disconnect. Every send goes through sendJson
 * and sendText, which do nothing while no conversation is open. The wait methods run the event
 * loop until the log or the connection state reaches what the test asks for.
 */
#include "StandInAgentService.h"

#include <QJsonDocument>
#include <QTest>
#include <QtMath>

#include <cmath>

StandInAgentService::StandInAgentService()
    : m_server(QStringLiteral("stand-in agent"), QWebSocketServer::NonSecureMode)
{
    m_server.setMaxPendingConnections(4);
    // Port 0 lets the system pick a free port, which url() reads back; failing to listen ends the
    // run, as no test could reach the server.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        qFatal("the stand-in agent service cannot listen");
    }
    connect(&m_server, &QWebSocketServer::newConnection, this, &StandInAgentService::accept);
}

StandInAgentService::~StandInAgentService()
{
    // The sockets' handlers write this object's members, and the members go before the
    // sockets do (a socket of the server, closing as the server goes, still signals): the
    // handlers are cut off while the members are whole.
    for (QWebSocket* socket : findChildren<QWebSocket*>()) {
        socket->disconnect(this);
    }
    // The server's signal is cut too, so accept() cannot run once destruction has begun.
    m_server.disconnect(this);
}

QUrl StandInAgentService::url() const
{
    return QUrl(
        QStringLiteral("ws://127.0.0.1:%1/v1/convai/conversation?agent_id=standin&conversation_signature=sig")
            .arg(m_server.serverPort()));
}

// The handler reads these fields each time an initiation arrives, so a change affects only
// initiations received after the call.
void StandInAgentService::answerInitiation(bool answer, int inputRate, int outputRate)
{
    m_answer = answer;
    m_inputRate = inputRate;
    m_outputRate = outputRate;
}

void StandInAgentService::accept()
{
    // Drains every queued connection; each replaces the one before, so with two pending the first
    // is aborted at once and only the second stays current.
    while (QWebSocket* socket = m_server.nextPendingConnection()) {
        if (m_connection) {
            m_connection->abort();
        }
        // The parent lets the destructor find the socket with findChildren.
        socket->setParent(this);
        m_connection = socket;
        // The log, the close details and the clock start fresh, so atMs and clientCloseCode
        // describe only this conversation.
        m_received.clear();
        m_clientCloseCode.reset();
        m_clientCloseReason.clear();
        m_clock.start();
        ++m_opened;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
            // A replaced socket may still deliver messages; they are ignored so the log holds only
            // the current conversation.
            if (socket != m_connection) {
                return;
            }
            const QByteArray bytes = text.toUtf8();
            // Text that is not a JSON object yields an empty object, but the raw bytes are still
            // logged.
            const QJsonObject message = QJsonDocument::fromJson(bytes).object();
            m_received.append({message, bytes, m_clock.elapsed()});
            // The metadata goes out before messageReceived is emitted, so a test reacting to the
            // initiation finds the reply already sent.
            if (m_answer && message.value(u"type").toString() == u"conversation_initiation_client_data") {
                sendMetadata(m_inputRate, m_outputRate);
            }
            emit messageReceived(message);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            if (socket == m_connection) {
                // A drop without a close frame (as after dropConversation) leaves the code and
                // reason unset, so clientCloseCode() stays empty.
                if (socket->closeCode() != QWebSocketProtocol::CloseCodeAbnormalDisconnection) {
                    m_clientCloseCode = socket->closeCode();
                    m_clientCloseReason = socket->closeReason();
                }
                m_connection = nullptr;
                emit conversationClosed();
            }
            // Each socket is deleted later, current or not, including ones replaced in accept().
            socket->deleteLater();
        });
        emit conversationOpened();
    }
}

void StandInAgentService::sendJson(const QJsonObject& message)
{
    sendText(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void StandInAgentService::sendText(const QByteArray& message)
{
    if (m_connection) {
        m_connection->sendTextMessage(QString::fromUtf8(message));
    }
}

void StandInAgentService::sendMetadata(int inputRate, int outputRate)
{
    sendJson({{u"type"_qs, u"conversation_initiation_metadata"_qs},
              {u"conversation_initiation_metadata_event"_qs,
               QJsonObject{{u"conversation_id"_qs, u"conv_standin"_qs},
                           {u"agent_output_audio_format"_qs, u"pcm_%1"_qs.arg(outputRate)},
                           {u"user_input_audio_format"_qs, u"pcm_%1"_qs.arg(inputRate)}}}});
}

void StandInAgentService::sendAudio(qint64 eventId, const QByteArray& pcm, int rate, int chunkMs)
{
    // Bytes per chunk are samples per chunk times two for PCM16 mono: at 16000 Hz and 250 ms,
    // 16000*250/1000*2 = 8000, so a 20000-byte tone goes out as 8000, 8000 and 4000.
    const qsizetype chunk = qsizetype(rate) * chunkMs / 1000 * 2;
    for (qsizetype at = 0; at < pcm.size(); at += chunk) {
        sendJson({{u"type"_qs, u"audio"_qs},
                  {u"audio_event"_qs,
                   QJsonObject{{u"audio_base_64"_qs, QString::fromLatin1(pcm.mid(at, chunk).toBase64())},
                               {u"event_id"_qs, eventId}}}});
    }
}

void StandInAgentService::sendAgentResponse(const QString& text, qint64 eventId)
{
    sendJson(
        {{u"type"_qs, u"agent_response"_qs},
         {u"agent_response_event"_qs, QJsonObject{{u"agent_response"_qs, text}, {u"event_id"_qs, eventId}}}});
}

void StandInAgentService::sendCorrection(const QString& original, const QString& corrected, qint64 eventId)
{
    sendJson({{u"type"_qs, u"agent_response_correction"_qs},
              {u"agent_response_correction_event"_qs, QJsonObject{{u"original_agent_response"_qs, original},
                                                                  {u"corrected_agent_response"_qs, corrected},
                                                                  {u"event_id"_qs, eventId}}}});
}

void StandInAgentService::sendUserTranscript(const QString& text, qint64 eventId)
{
    sendJson({{u"type"_qs, u"user_transcript"_qs},
              {u"user_transcription_event"_qs,
               QJsonObject{{u"user_transcript"_qs, text}, {u"event_id"_qs, eventId}}}});
}

void StandInAgentService::sendInterruption(qint64 eventId)
{
    sendJson({{u"type"_qs, u"interruption"_qs},
              {u"interruption_event"_qs, QJsonObject{{u"event_id"_qs, eventId}}}});
}

void StandInAgentService::sendPing(qint64 eventId, int pingMs)
{
    sendJson({{u"type"_qs, u"ping"_qs},
              {u"ping_event"_qs, QJsonObject{{u"event_id"_qs, eventId}, {u"ping_ms"_qs, pingMs}}}});
}

void StandInAgentService::sendError(const QString& message)
{
    sendJson({{u"type"_qs, u"error"_qs},
              {u"error_event"_qs,
               QJsonObject{{u"code"_qs, 1008}, {u"message"_qs, message}, {u"error_type"_qs, u"quota"_qs}}}});
}

// The disconnected handler clears m_connection only once the socket has finished closing.
void StandInAgentService::closeConversation(QWebSocketProtocol::CloseCode code, const QString& reason)
{
    if (m_connection) {
        m_connection->close(code, reason);
    }
}

void StandInAgentService::dropConversation()
{
    if (m_connection) {
        // The client sees the TCP connection end without any close frame.
        m_connection->abort();
    }
}

QList<StandInAgentService::Received> StandInAgentService::receivedOfType(const QString& type) const
{
    QList<Received> found;
    for (const Received& received : m_received) {
        const bool audio = received.message.contains(u"user_audio_chunk");
        // Audio chunks have no type field, only the user_audio_chunk key, so that one name selects
        // by key while every other name matches the type field.
        if (type == u"user_audio_chunk" ? audio : received.message.value(u"type").toString() == type) {
            found.append(received);
        }
    }
    return found;
}

QList<QByteArray> StandInAgentService::audioChunks() const
{
    QList<QByteArray> chunks;
    for (const Received& received : receivedOfType(QStringLiteral("user_audio_chunk"))) {
        chunks.append(
            QByteArray::fromBase64(received.message.value(u"user_audio_chunk").toString().toLatin1()));
    }
    return chunks;
}

bool StandInAgentService::waitForConnection(int timeoutMs)
{
    // qWaitFor processes events while it polls, so the socket handlers run during the wait; it
    // returns false on timeout.
    return QTest::qWaitFor([this] { return !m_connection.isNull(); }, timeoutMs);
}

bool StandInAgentService::waitForMessages(const QString& type, int count, int timeoutMs)
{
    // Each poll filters the whole log again.
    return QTest::qWaitFor([this, &type, count] { return receivedOfType(type).size() >= count; }, timeoutMs);
}

bool StandInAgentService::waitForClose(int timeoutMs)
{
    // True at once when no conversation is open, including before any has opened.
    return QTest::qWaitFor([this] { return m_connection.isNull(); }, timeoutMs);
}

QByteArray StandInAgentService::tone(double hertz, int milliseconds, int rate, double amplitude)
{
    // At 16000 Hz, 250 ms gives 16000*250/1000 = 4000 samples, so 8000 bytes.
    const qsizetype samples = qsizetype(rate) * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype i = 0; i < samples; ++i) {
        // Each sample is the rounded sine times amplitude times full scale 32767; the default 0.5
        // peaks near 16384. Writing through qint16 uses the host's byte order.
        out[i] = qint16(std::lround(amplitude * 32767.0 * std::sin(2.0 * M_PI * hertz * double(i) / rate)));
    }
    return pcm;
}
