/*
 * Runs one voice-agent conversation over a QWebSocket. start() opens the socket and awaits the
 * settled signal. That signal fires once the service's metadata has built the audio pipeline and
 * the pipeline has opened, or on a failure or a stop. receive() parses each text frame and routes
 * pings, errors, audio, interruptions and transcript events. The pipeline lives on the shared
 * audio thread and is only reached through invokeMethod. fail(), socketClosed() and end() move the
 * status to failed or ended, and settle() wakes the awaiting start at most once per start.
 * m_status guards the entry points, so calls made in the wrong state throw notConnected or are
 * ignored.
 */
#include "VoiceAgentClient.h"

#include "AudioThread.h"
#include "common/CancellationError.h"
#include "tutor/VoiceAgentError.h"
#include "tutor/VoiceAgentProtocol.h"

#include <QNetworkRequest>

#include <QCoroSignal>

using VoiceAgentProtocol::ServerEvent;

namespace {

// The service's largest message.
constexpr qint64 largestMessage = 16 * 1024 * 1024;
constexpr std::chrono::milliseconds closeWait{3000};

} // namespace

VoiceAgentClient::VoiceAgentClient(QObject* parent) : VoiceAgentClient(Options(), parent) {}

VoiceAgentClient::VoiceAgentClient(Options options, QObject* parent)
    : VoiceAgentConversation(parent), m_options(options)
{
    // Agent audio arrives inside text messages, so both the message and the frame limit are raised
    // to the largest message.
    m_socket.setMaxAllowedIncomingMessageSize(largestMessage);
    m_socket.setMaxAllowedIncomingFrameSize(largestMessage);
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &VoiceAgentClient::receive);
    connect(&m_socket, &QWebSocket::disconnected, this, &VoiceAgentClient::socketClosed);
    // A socket that never opens (refused, no such host, a failed handshake).
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                // Only before the socket opened, while start waits, and not after a stop. The
                // queued cancel has already settled a stopped start.
                if (!m_opened && m_status == Status::connecting && !m_cancelled) {
                    fail(VoiceAgentError(VoiceAgentError::Kind::connectionFailed, m_socket.errorString()));
                }
            });
    // A close frame (from either side) announces itself; a dropped connection does not.
    connect(&m_socket, &QWebSocket::aboutToClose, this, [this] { m_closeAnnounced = true; });
    connect(&m_socket, &QWebSocket::connected, this, [this] {
        // m_opened lets socketClosed tell a refused connection from a dropped one; the service
        // answers the initiation with its metadata.
        m_opened = true;
        send(VoiceAgentProtocol::initiationMessage());
    });
}

VoiceAgentClient::~VoiceAgentClient()
{
    // Disconnecting first keeps the abort's disconnected signal from reaching socketClosed while
    // this object is being destroyed.
    m_socket.disconnect(this);
    stopAudio();
    m_socket.abort();
}

QCoro::Task<void> VoiceAgentClient::start(QUrl conversationUrl, std::stop_token stop)
{
    // Checked before any state change, so a bad address leaves the client idle.
    if (!VoiceAgentProtocol::isConversationUrl(conversationUrl)) {
        throw VoiceAgentError(VoiceAgentError::Kind::invalidAddress);
    }
    // A client starts once: after ended or failed it stays there, so a new conversation needs a
    // new client.
    if (m_status != Status::idle) {
        throw VoiceAgentError(VoiceAgentError::Kind::notConnected);
    }
    setStatus(Status::connecting);
    // The stop callback runs on whichever thread requests the stop, so it only queues the cancel
    // onto this object's thread. There it acts only while still connecting, and it settles the
    // waiting start.
    const std::stop_callback onStop(stop, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_status == Status::connecting) {
                    m_cancelled = true;
                    setStatus(Status::ended);
                    stopAudio();
                    m_socket.abort();
                    settle();
                }
            },
            Qt::QueuedConnection);
    });
    // Set before open so that any settle from the signals that follow reaches this await.
    m_awaitingStart = true;
    m_socket.open(QNetworkRequest(conversationUrl));
    // Waits for settled or for answerTimeout (15 s by default); the outcome tests false when the
    // timeout came first.
    auto settling = qCoro(this, &VoiceAgentClient::settled, m_options.answerTimeout);
    const auto outcome = co_await std::move(settling);
    m_awaitingStart = false;
    // A stop requested during the await wins over any other outcome. The teardown repeats here in
    // case the queued cancel has not run yet.
    if (m_cancelled || stop.stop_requested()) {
        if (m_status == Status::connecting) {
            m_cancelled = true;
            setStatus(Status::ended);
            stopAudio();
            m_socket.abort();
        }
        throw CancellationError();
    }
    // Timed out while still connecting, e.g. the socket opened but no metadata came in time.
    // fail() closes the socket and records noAnswer.
    if (!outcome && m_status == Status::connecting) {
        fail(VoiceAgentError(VoiceAgentError::Kind::noAnswer));
    }
    // fail() stored the error, so its specific kind and text reach the caller.
    if (m_status == Status::failed && m_error) {
        throw *m_error;
    }
    // Any other outcome, e.g. end() called while connecting, which socketClosed turns into ended.
    if (m_status != Status::connected) {
        throw VoiceAgentError(VoiceAgentError::Kind::connectionLost, {}, m_socket.closeCode());
    }
}

void VoiceAgentClient::receive(const QString& message)
{
    // Messages that arrive before start or after ended or failed are dropped.
    if (m_status != Status::connecting && m_status != Status::connected) {
        return;
    }
    ServerEvent event;
    try {
        // A message the protocol cannot parse fails the whole conversation.
        event = VoiceAgentProtocol::parseServerMessage(message.toUtf8());
    } catch (const VoiceAgentError& error) {
        fail(error);
        return;
    }
    switch (event.type) {
    case ServerEvent::Type::initiationMetadata:
        receiveMetadata(event);
        return;
    case ServerEvent::Type::ping:
        // Pings are answered in both the connecting and the connected state.
        send(VoiceAgentProtocol::pongMessage(*event.eventId));
        return;
    case ServerEvent::Type::error:
        fail(VoiceAgentError(VoiceAgentError::Kind::serviceError, event.text));
        return;
    default:
        break;
    }
    if (m_status != Status::connected) {
        return; // nothing else means anything before the metadata
    }
    switch (event.type) {
    case ServerEvent::Type::audio:
        if (m_audio) {
            // The QPointer is captured by value, so a pipeline deleted before the queued call runs
            // is skipped; the id and PCM are copied into the call.
            QMetaObject::invokeMethod(m_audio, [audio = m_audio, id = *event.eventId, pcm = event.audio] {
                if (audio) {
                    audio->play(id, pcm);
                }
            });
        }
        break;
    case ServerEvent::Type::interruption:
        if (m_audio) {
            QMetaObject::invokeMethod(m_audio, [audio = m_audio, id = *event.eventId] {
                if (audio) {
                    audio->interrupt(id);
                }
            });
        }
        // Emitted even without a pipeline, so observers hear of the interruption regardless of
        // audio.
        emit interrupted(*event.eventId);
        break;
    default:
        // Transcript events: apply() reports whether the list changed, so an event that changes
        // nothing emits nothing.
        if (m_transcript.apply(event)) {
            emit messagesChanged();
        }
        break;
    }
}

void VoiceAgentClient::receiveMetadata(const ServerEvent& event)
{
    // Metadata counts only while connecting and before a pipeline exists, so the pipeline is built
    // once.
    if (m_status != Status::connecting || m_audio) {
        return; // said once; a repeat changes nothing
    }
    m_conversationId = event.conversationId;
    m_inputRate = event.inputSampleRate;
    m_outputRate = event.outputSampleRate;
    auto* audio = new TutorAudioPipeline(
        {m_inputRate, m_outputRate, m_options.chunk, m_options.echoCancellation, {}, {}});
    // Moved to the audio thread before any connection is made; the queued open then runs there.
    audio->moveToThread(AudioThread::shared());
    m_audio = audio;
    connect(audio, &TutorAudioPipeline::chunkReady, this, &VoiceAgentClient::sendChunk);
    connect(audio, &TutorAudioPipeline::playingChanged, this,
            [this](bool playing) { setAgentState(playing ? AgentState::speaking : AgentState::listening); });
    connect(audio, &TutorAudioPipeline::failed, this, [this](const QString& why) {
        fail(VoiceAgentError(VoiceAgentError::Kind::microphoneFailed, why));
    });
    // Only the pipeline opening turns connecting into connected, so start returns once audio is
    // ready.
    connect(audio, &TutorAudioPipeline::opened, this, [this] {
        if (m_status == Status::connecting) {
            setStatus(Status::connected);
            settle();
        }
    });
    QMetaObject::invokeMethod(audio, &TutorAudioPipeline::open);
}

void VoiceAgentClient::sendChunk(const QByteArray& pcm)
{
    // Chunks still queued from the audio thread after an end or a failure are dropped.
    if (m_status != Status::connected) {
        return;
    }
    // Muted, the socket still carries audio: silence of the same length.
    send(VoiceAgentProtocol::audioChunkMessage(m_muted ? QByteArray(pcm.size(), '\0') : pcm));
}

void VoiceAgentClient::socketClosed()
{
    // Audio stops on every close, including one that end() started.
    stopAudio();
    // end() waits for this signal. It is emitted before the status checks, so a close after a
    // failure still wakes end().
    if (m_awaitingClose) {
        m_awaitingClose = false;
        emit closed();
    }
    if (m_status != Status::connecting && m_status != Status::connected) {
        return;
    }
    const int code = m_socket.closeCode();
    // The order of these cases matters. A close this side asked for ends the conversation, and one
    // before the socket opened is a refused connection. One with no close frame is a drop,
    // reported as abnormal (1006). The normal code while connected means the agent ended it. Any
    // other code, or the normal code while still connecting, fails with that code.
    if (m_ending) {
        setStatus(Status::ended);
    } else if (!m_opened) {
        fail(VoiceAgentError(VoiceAgentError::Kind::connectionFailed, m_socket.errorString()));
        return;
    } else if (!m_closeAnnounced) {
        fail(VoiceAgentError(VoiceAgentError::Kind::connectionLost, {},
                             QWebSocketProtocol::CloseCodeAbnormalDisconnection));
        return;
    } else if (code == VoiceAgentProtocol::normalCloseCode && m_status == Status::connected) {
        setStatus(Status::ended); // the agent ended the conversation
    } else {
        fail(VoiceAgentError(VoiceAgentError::Kind::connectionLost, {}, code));
        return;
    }
    // Only the ended branches reach this line; the failing branches settle inside fail().
    settle();
}

void VoiceAgentClient::fail(const VoiceAgentError& error)
{
    // The first failure sticks; later errors, and errors after a normal end, are ignored.
    if (m_status == Status::failed || m_status == Status::ended) {
        return;
    }
    m_failure = error.description();
    m_error = error;
    stopAudio();
    // The socket is closed normally if it is still up; m_ending marks that close as this side's.
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_ending = true;
        m_socket.close(QWebSocketProtocol::CloseCodeNormal, VoiceAgentProtocol::endReason);
    }
    setStatus(Status::failed);
    settle();
}

void VoiceAgentClient::stopAudio()
{
    if (m_audio) {
        // Cleared before the queued call, so nothing on this thread touches the pipeline again;
        // close and deleteLater run on the audio thread.
        TutorAudioPipeline* audio = m_audio;
        m_audio = nullptr;
        audio->disconnect(this);
        QMetaObject::invokeMethod(audio, [audio] {
            audio->close();
            audio->deleteLater();
        });
    }
    // Without audio the agent cannot be speaking.
    setAgentState(AgentState::listening);
}

bool VoiceAgentClient::send(const QByteArray& message)
{
    // False when the socket is not open or nothing was written.
    return m_socket.isValid() && m_socket.sendTextMessage(QString::fromUtf8(message)) > 0;
}

QCoro::Task<void> VoiceAgentClient::sendContextualUpdate(QString text)
{
    // A failed send also counts as not connected.
    if (m_status != Status::connected || !send(VoiceAgentProtocol::contextualUpdateMessage(text))) {
        throw VoiceAgentError(VoiceAgentError::Kind::notConnected);
    }
    co_return;
}

QCoro::Task<void> VoiceAgentClient::toggleMute()
{
    if (m_status != Status::connected) {
        throw VoiceAgentError(VoiceAgentError::Kind::notConnected);
    }
    // Only the flag flips; sendChunk reads it for every chunk.
    m_muted = !m_muted;
    emit mutedChanged();
    co_return;
}

QCoro::Task<void> VoiceAgentClient::interrupt()
{
    if (m_status != Status::connected) {
        throw VoiceAgentError(VoiceAgentError::Kind::notConnected);
    }
    // The service stops the agent when the learner speaks; the button stops it here at
    // once and tells the service the learner is active.
    if (m_audio) {
        QMetaObject::invokeMethod(m_audio, [audio = m_audio] {
            if (audio) {
                audio->interruptLocally();
            }
        });
    }
    setAgentState(AgentState::listening);
    // Sent whether or not a pipeline exists; its result is ignored.
    send(VoiceAgentProtocol::userActivityMessage());
    co_return;
}

QCoro::Task<void> VoiceAgentClient::end()
{
    // Ending a conversation that is idle, ended or failed does nothing and never throws.
    if (m_status != Status::connecting && m_status != Status::connected) {
        co_return;
    }
    // Set before the close, so socketClosed reads this close as ended, not lost.
    m_ending = true;
    stopAudio();
    // Already gone, e.g. refused before opening, so there is no close to wait for.
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        setStatus(Status::ended);
        co_return;
    }
    m_socket.close(QWebSocketProtocol::CloseCodeNormal, VoiceAgentProtocol::endReason);
    // close() may have finished at once. Otherwise it waits up to closeWait (3 s) for socketClosed
    // to emit closed, then aborts.
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_awaitingClose = true;
        auto closing = qCoro(this, &VoiceAgentClient::closed, closeWait);
        const auto closedInTime = co_await std::move(closing);
        m_awaitingClose = false;
        if (!closedInTime) {
            m_socket.abort();
        }
    }
    setStatus(Status::ended);
}

void VoiceAgentClient::settle()
{
    // Once per start: a signal that a coroutine awaits is delivered queued, and a second
    // one would reach an awaiter that is already gone.
    if (m_awaitingStart) {
        m_awaitingStart = false;
        emit settled();
    }
}

void VoiceAgentClient::setAgentState(AgentState state)
{
    // Emits only on a real change.
    if (state != m_agentState) {
        m_agentState = state;
        emit agentStateChanged();
    }
}

void VoiceAgentClient::setStatus(Status status)
{
    if (status != m_status) {
        m_status = status;
        emit statusChanged();
    }
}
