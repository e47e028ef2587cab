/*
 * Drives VoiceAgentClient against StandInAgentService over a real WebSocket and checks the wire
 * protocol, the message list, the agent's state, muting, interruptions, endings and start
 * failures. Each test function gets a fresh service and client from init, and most open a
 * conversation through connectClient, which tells the service how to answer the initiation before
 * start is awaited. The service records what the client sends (messages by type, audio chunks,
 * close code and reason) and pushes events into the client. The tests then read status,
 * agentState, messages and failure back from the client. Asynchronous calls are awaited into an
 * Outcome whose value or typed error is checked.
 */
#include "AsyncTest.h"
#include "StandInAgentService.h"
#include "VoiceAgentClient.h"
#include "common/CancellationError.h"
#include "tutor/VoiceAgentError.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using Status = VoiceAgentConversation::Status;
using AgentState = VoiceAgentConversation::AgentState;
using Kind = VoiceAgentError::Kind;

namespace {

// True for an empty array as well as for all-zero bytes; tells the muted microphone's silence from
// the sine source's audio.
bool allZero(const QByteArray& pcm)
{
    return std::all_of(pcm.begin(), pcm.end(), [](char byte) { return byte == 0; });
}

// Flattens messages into "id:text" joined by " | ", e.g. two messages give "agent-1:Hi |
// user-2:Yes", so one comparison checks order, identifiers and texts together.
QString textOf(const QList<VoiceAgentMessage>& messages)
{
    QStringList lines;
    for (const VoiceAgentMessage& message : messages) {
        lines.append(message.id + u':' + message.text);
    }
    return lines.join(u" | ");
}

} // namespace

// The voice-agent client against a stand-in service over a real WebSocket, with the test
// session's sound server: a sine source as the microphone and a null sink as the speaker.
class VoiceAgentClientTest : public QObject {
    Q_OBJECT

private:
    // Rebuilt by init before every test function and torn down in cleanup, the client first.
    std::unique_ptr<StandInAgentService> m_service;
    std::unique_ptr<VoiceAgentClient> m_client;

    // A client whose conversation is open.
    void connectClient(int inputRate = 16000, int outputRate = 16000)
    {
        // Told before start, since start waits for the initiation metadata that names these two
        // rates.
        m_service->answerInitiation(true, inputRate, outputRate);
        // The Outcome's value is true on success; on failure the LexorinError's text becomes the
        // check's message.
        const Outcome<bool> started = awaited(m_client->start(m_service->url(), {}));
        const std::optional<LexorinError> error = started.errorAs<LexorinError>();
        QVERIFY2(started.value, error ? error->what() : "no answer");
        QCOMPARE(m_client->status(), Status::connected);
    }

private slots:
    void init()
    {
        // QTest calls init before each test function, so no service state or client state carries
        // over between them.
        m_service = std::make_unique<StandInAgentService>();
        m_client = std::make_unique<VoiceAgentClient>();
    }

    void cleanup()
    {
        m_client.reset();
        m_service.reset();
    }

    // Initiation first, without overrides; then the microphone in chunks of 80 ms at the
    // input rate the metadata names, at the pace it is heard; pongs with the pings' event
    // ids; the context as a contextual update; a normal close at the end.
    void theConversationOnTheWire_data()
    {
        // The second row checks that both rates are taken from the metadata rather than assumed to
        // be 16 kHz.
        QTest::addColumn<int>("inputRate");
        QTest::addColumn<int>("outputRate");
        QTest::newRow("16 kHz both ways") << 16000 << 16000;
        QTest::newRow("24 kHz in, 44.1 kHz out") << 24000 << 44100;
    }
    void theConversationOnTheWire()
    {
        QFETCH(int, inputRate);
        QFETCH(int, outputRate);
        connectClient(inputRate, outputRate);
        QCOMPARE(m_client->inputSampleRate(), inputRate);
        QCOMPARE(m_client->outputSampleRate(), outputRate);
        QCOMPARE(m_client->conversationId(), u"conv_standin"_qs);
        // The first message on the wire is the initiation with no overrides: exactly this JSON.
        QCOMPARE(m_service->received().first().text,
                 QByteArray(R"({"type":"conversation_initiation_client_data"})"));

        // The pace: about a second of audio a second (12.5 chunks), measured over 4.5 s (the
        // test session's sine source hands over two seconds at a time).
        QVERIFY(m_service->waitForMessages(u"user_audio_chunk"_qs, 1, 15000));
        QTest::qWait(500); // past the first buffer, which may hold several seconds
        // Counted only from here, after the first burst has been sent.
        const qsizetype before = m_service->audioChunks().size();
        QTest::qWait(4500);
        const qsizetype during = m_service->audioChunks().size() - before;
        // 4.5 s at 12.5 chunks a second is about 56 chunks; the bounds 22 and 90 allow roughly 0.4
        // to 1.6 times real time, because the source hands audio over in bursts.
        QVERIFY2(during >= 22 && during <= 90, qPrintable(QString::number(during)));
        for (const QByteArray& chunk : m_service->audioChunks()) {
            // 80 ms of 16-bit mono at the input rate: 16000 Hz gives 1280 samples, 2560 bytes;
            // 24000 Hz gives 1920 samples, 3840 bytes. Every chunk sent so far must have that
            // size.
            QCOMPARE(chunk.size(), inputRate * 80 / 1000 * 2);
        }
        QVERIFY(!allZero(m_service->audioChunks().last())); // the sine source, heard

        m_service->sendPing(41);
        // Two pings; the pongs are checked in order, each carrying its own ping's event id.
        m_service->sendPing(42, 0);
        QVERIFY(m_service->waitForMessages(u"pong"_qs, 2));
        const QList<StandInAgentService::Received> pongs = m_service->receivedOfType(u"pong"_qs);
        QCOMPARE(pongs[0].message.value(u"event_id").toInteger(), 41);
        QCOMPARE(pongs[1].message.value(u"event_id").toInteger(), 42);

        // Cyrillic and an em dash in the context check that the text reaches the service
        // unchanged.
        const QString context = u"Lexorin learning context: ctx\nThe learner's words: apple — яблоко."_qs;
        QVERIFY(awaited(m_client->sendContextualUpdate(context)).value);
        QVERIFY(m_service->waitForMessages(u"contextual_update"_qs, 1));
        QCOMPARE(m_service->receivedOfType(u"contextual_update"_qs).first().message.value(u"text").toString(),
                 context);

        // end resolves true and leaves the status ended; the service then sees close code 1000
        // with the reason below.
        QVERIFY(awaited(m_client->end()).value);
        QCOMPARE(m_client->status(), Status::ended);
        QVERIFY(m_service->waitForClose());
        QCOMPARE(m_service->clientCloseCode(), std::optional<int>(1000));
        QCOMPARE(m_service->clientCloseReason(), u"User ended conversation"_qs);
    }

    // The messages in the order said, with stable identifiers; a correction rewrites the
    // agent's line.
    void theMessagesFromTheEvents()
    {
        connectClient();
        // Attached after connecting, so only the changes caused by the events below are counted.
        QSignalSpy changes(m_client.get(), &VoiceAgentConversation::messagesChanged);
        m_service->sendAgentResponse(u"Hi! What would you like to practise today?"_qs, 1);
        m_service->sendUserTranscript(u"Small talk, please"_qs, 2);
        // A VAD score event adds no message: three lines of dialogue give three messages.
        m_service->sendText(R"({"type":"vad_score","vad_score_event":{"vad_score":0.8}})");
        m_service->sendAgentResponse(u"Great. How was your weekend?"_qs, 2);
        QTRY_COMPARE(m_client->messages().size(), 3);
        // Identifiers number messages in the order they arrive, with the role as prefix, not by
        // the events' ids: the agent's second answer came with event id 2 yet is agent-3.
        QCOMPARE(textOf(m_client->messages()),
                 u"agent-1:Hi! What would you like to practise today? | "
                 "user-2:Small talk, please | agent-3:Great. How was your weekend?"_qs);
        QCOMPARE(m_client->messages()[1].role, VoiceAgentMessage::Role::user);
        // The correction names event 2, which the user transcript also carries, yet only the
        // agent's line changes, and it keeps its identifier.
        m_service->sendCorrection(u"Great. How was your weekend?"_qs, u"Great. How"_qs, 2);
        QTRY_COMPARE(m_client->messages()[2].text, u"Great. How"_qs);
        QCOMPARE(m_client->messages()[2].id, u"agent-3"_qs);
        // Three new messages and one correction, one signal each.
        QCOMPARE(changes.size(), 4);
    }

    // Speaking while its audio plays, listening after it.
    void theAgentSpeaksWhileItsAudioPlays()
    {
        // An output rate of 44.1 kHz, so the agent's audio arrives at a rate other than the
        // microphone's.
        connectClient(16000, 44100);
        QCOMPARE(m_client->agentState(), AgentState::listening);
        QSignalSpy states(m_client.get(), &VoiceAgentConversation::agentStateChanged);
        m_service->sendAudio(1, StandInAgentService::tone(440, 700, 44100), 44100, 100);
        QTRY_COMPARE(m_client->agentState(), AgentState::speaking);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->agentState(), AgentState::listening, 5000);
        // Exactly two changes: to speaking when the audio starts, back to listening once it has
        // played out.
        QCOMPARE(states.size(), 2);
    }

    // After the service's interruption, the queued audio is gone at once and late audio of
    // the interrupted turn never plays; the next turn does.
    void theServicesInterruptionMidAudio()
    {
        connectClient();
        QSignalSpy interruptions(m_client.get(), &VoiceAgentConversation::interrupted);
        // Four seconds of audio for event 7, so it is still playing when the interruption comes
        // about 300 ms in.
        m_service->sendAudio(7, StandInAgentService::tone(440, 4000, 16000), 16000);
        QTRY_COMPARE(m_client->agentState(), AgentState::speaking);
        QTest::qWait(300);
        m_service->sendInterruption(7);
        QTRY_COMPARE_WITH_TIMEOUT(m_client->agentState(), AgentState::listening, 1000); // not after 4 s
        QCOMPARE(interruptions.size(), 1);
        // The signal carries the interrupted event's id.
        QCOMPARE(interruptions.first().first().toLongLong(), 7);
        // More audio tagged 7 after the interruption is dropped: 400 ms later the agent is still
        // listening. Audio with the next id, 8, plays.
        m_service->sendAudio(7, StandInAgentService::tone(440, 1000, 16000), 16000);
        QTest::qWait(400);
        QCOMPARE(m_client->agentState(), AgentState::listening);
        m_service->sendAudio(8, StandInAgentService::tone(440, 500, 16000), 16000);
        QTRY_COMPARE(m_client->agentState(), AgentState::speaking);
    }

    // The learner's interruption stops the audio here and tells the service.
    void theLearnersInterruption()
    {
        connectClient();
        m_service->sendAudio(3, StandInAgentService::tone(440, 4000, 16000), 16000);
        QTRY_COMPARE(m_client->agentState(), AgentState::speaking);
        // interrupt has already switched to listening when it resolves, so the check needs no
        // wait; the service is told with a user_activity message.
        QVERIFY(awaited(m_client->interrupt()).value);
        QCOMPARE(m_client->agentState(), AgentState::listening);
        QVERIFY(m_service->waitForMessages(u"user_activity"_qs, 1));
        // Late audio of the interrupted turn 3 is dropped here too.
        m_service->sendAudio(3, StandInAgentService::tone(440, 1000, 16000), 16000);
        QTest::qWait(400);
        QCOMPARE(m_client->agentState(), AgentState::listening);
    }

    // Muted, the socket still carries audio at the same pace: silence.
    void mutedSendsSilence()
    {
        connectClient();
        // Three chunks first, so the microphone is running before the mute.
        QVERIFY(m_service->waitForMessages(u"user_audio_chunk"_qs, 3, 15000));
        QTest::qWait(1500); // the sound server's first buffer, sent at once, is through
        QSignalSpy muted(m_client.get(), &VoiceAgentConversation::mutedChanged);
        // toggleMute resolves true, flips isMuted and emits mutedChanged once.
        QVERIFY(awaited(m_client->toggleMute()).value);
        QVERIFY(m_client->isMuted());
        QCOMPARE(muted.size(), 1);
        // Past the chunks already on their way when the mute came.
        QTest::qWait(300);
        // The +1 skips one more chunk that may still hold sound from before the mute; every chunk
        // after it must be all zero.
        const qsizetype before = m_service->audioChunks().size() + 1;
        // Six more chunks at 80 ms each, about half a second of muted audio.
        QVERIFY(m_service->waitForMessages(u"user_audio_chunk"_qs, int(before) + 6, 10000));
        const QList<QByteArray> chunks = m_service->audioChunks();
        for (qsizetype i = before; i < chunks.size(); ++i) {
            QVERIFY2(allZero(chunks[i]), qPrintable(QString::number(i)));
            // 2560 bytes, 80 ms of 16-bit samples at 16 kHz, the same size as unmuted chunks, so
            // muting keeps both pace and framing.
            QCOMPARE(chunks[i].size(), 2560);
        }
        QVERIFY(awaited(m_client->toggleMute()).value);
        QVERIFY(!m_client->isMuted());
        QTest::qWait(300);
        const qsizetype unmuted = m_service->audioChunks().size();
        // After unmuting, two new chunks, and the last must carry the sine source again.
        QVERIFY(m_service->waitForMessages(u"user_audio_chunk"_qs, int(unmuted) + 2, 10000));
        QVERIFY(!allZero(m_service->audioChunks().last()));
    }

    // How a live conversation ends: the service's normal close ends it; an error event or
    // any other close fails it with a Russian text.
    void theServiceEndsIt_data()
    {
        QTest::addColumn<int>("how"); // 0 close 1000, 1 error event, 2 dropped, 3 close 1008
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("failure");
        // Only the normal close ends the conversation without a failure text; every other row
        // fails with a text naming the cause or the close code.
        QTest::newRow("normal close") << 0 << int(Status::ended) << QString();
        QTest::newRow("error event") << 1 << int(Status::failed)
                                     << u"Сервис AI Tutor сообщил об ошибке: Quota exceeded"_qs;
        // 1006 is the WebSocket code for a connection lost without a close frame.
        QTest::newRow("dropped") << 2 << int(Status::failed) << u"Связь с AI Tutor прервалась (код 1006)"_qs;
        QTest::newRow("policy close")
            << 3 << int(Status::failed) << u"Связь с AI Tutor прервалась (код 1008)"_qs;
    }
    void theServiceEndsIt()
    {
        QFETCH(int, how);
        // The status travels through the data table as an int and is compared as one.
        QFETCH(int, status);
        QFETCH(QString, failure);
        connectClient();
        // Audio is kept playing so that each ending is also checked to stop it.
        m_service->sendAudio(1, StandInAgentService::tone(440, 3000, 16000), 16000);
        QTRY_COMPARE(m_client->agentState(), AgentState::speaking);
        switch (how) {
        case 0:
            m_service->closeConversation(QWebSocketProtocol::CloseCodeNormal, u"Agent ended the call"_qs);
            break;
        case 1:
            m_service->sendError(u"Quota exceeded"_qs);
            break;
        case 2:
            m_service->dropConversation();
            break;
        default:
            m_service->closeConversation(QWebSocketProtocol::CloseCodePolicyViolated, u"policy"_qs);
            break;
        }
        QTRY_COMPARE(int(m_client->status()), status);
        QCOMPARE(m_client->failure(), failure);
        QCOMPARE(m_client->agentState(), AgentState::listening); // its audio stopped
        QVERIFY(m_service->waitForClose());
        // After any ending, sending fails with notConnected.
        QVERIFY(awaited(m_client->sendContextualUpdate(u"late"_qs)).errorAs<VoiceAgentError>()->kind() ==
                Kind::notConnected);
        QVERIFY(awaited(m_client->end()).value); // ending an ended conversation is no error
    }

    void startFailures_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("not a conversation address")
            << 0 << int(Kind::invalidAddress) << u"Backend AI Tutor вернул неожиданный ответ"_qs;
        QTest::newRow("nobody listening") << 1 << int(Kind::connectionFailed) << QString();
        QTest::newRow("no metadata") << 2 << int(Kind::noAnswer)
                                     << u"AI Tutor не ответил: попробуйте начать разговор ещё раз"_qs;
        QTest::newRow("error instead of metadata")
            << 3 << int(Kind::serviceError) << u"Сервис AI Tutor сообщил об ошибке: Agent not found"_qs;
        QTest::newRow("mu-law audio") << 4 << int(Kind::unsupportedAudio)
                                      << u"AI Tutor выбрал неподдерживаемый формат звука (ulaw_8000)"_qs;
        QTest::newRow("closed at once")
            << 5 << int(Kind::connectionLost) << u"Связь с AI Tutor прервалась (код 1008)"_qs;
    }
    void startFailures()
    {
        QFETCH(int, scenario);
        QFETCH(int, kind);
        QFETCH(QString, text);
        // The client is rebuilt with an 800 ms option; in the "no metadata" row the service stays
        // silent and start fails with noAnswer.
        m_client =
            std::make_unique<VoiceAgentClient>(VoiceAgentClient::Options{std::chrono::milliseconds(800)});
        QUrl url = m_service->url();
        if (scenario == 0) {
            url = QUrl(u"https://127.0.0.1/c"_qs);
        } else if (scenario == 1) {
            // The listener lives only in this block; once the block ends its port is closed again,
            // so nothing listens there when start runs.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url.setPort(closed.serverPort());
        } else {
            // The service does not answer the initiation itself; the handler below replies to the
            // client's messages per scenario, and scenario 2 gets no reply at all.
            m_service->answerInitiation(false);
            connect(m_service.get(), &StandInAgentService::messageReceived, this, [this, scenario] {
                if (scenario == 3) {
                    m_service->sendError(u"Agent not found"_qs);
                } else if (scenario == 4) {
                    // Metadata naming ulaw_8000 for the agent's output, which the client rejects
                    // as unsupportedAudio.
                    m_service->sendText(
                        R"({"type":"conversation_initiation_metadata","conversation_initiation_metadata_event":)"
                        R"({"agent_output_audio_format":"ulaw_8000","user_input_audio_format":"pcm_16000"}})");
                } else if (scenario == 5) {
                    m_service->closeConversation(QWebSocketProtocol::CloseCodePolicyViolated);
                }
            });
        }
        const Outcome<bool> started = awaited(m_client->start(url, {}));
        const std::optional<VoiceAgentError> error = started.errorAs<VoiceAgentError>();
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        if (!text.isEmpty()) {
            QCOMPARE(error->description(), text);
        } else {
            // The connection error's own wording comes from the system, so only the Russian prefix
            // is fixed.
            QVERIFY2(error->description().startsWith(u"Не удалось подключиться к AI Tutor"_qs),
                     qPrintable(error->description()));
        }
        // An address rejected before connecting leaves the client idle; every other failure leaves
        // it failed.
        QCOMPARE(m_client->status(), kind == int(Kind::invalidAddress) ? Status::idle : Status::failed);
        // Only scenarios 2 to 5 opened a socket to the service, which the failed start must close.
        if (scenario >= 2) {
            QVERIFY(m_service->waitForClose());
        }
    }

    // A stop while connecting: a cancellation, and the socket is closed.
    void aStopWhileConnecting()
    {
        // No metadata will come, so start is still waiting when the stop is requested.
        m_service->answerInitiation(false);
        std::stop_source stop;
        // captured starts the task without waiting for it; the result is collected with waitFor
        // after the stop.
        QCoro::Task<Outcome<bool>> pending = captured(m_client->start(m_service->url(), stop.get_token()));
        // The stop comes only after the initiation is on the wire, so it meets a connecting client
        // with its socket open.
        QVERIFY(m_service->waitForMessages(u"conversation_initiation_client_data"_qs, 1));
        stop.request_stop();
        const Outcome<bool> outcome = QCoro::waitFor(std::move(pending));
        QVERIFY(outcome.errorAs<CancellationError>());
        QVERIFY(m_service->waitForClose());
        QVERIFY(m_client->status() != Status::connected);
    }

    void operationsNeedALiveConversation()
    {
        // A client that was never started: each operation fails with a VoiceAgentError, while end
        // still resolves true.
        QCOMPARE(awaited(m_client->toggleMute()).errorAs<VoiceAgentError>()->description(),
                 u"Разговор с AI Tutor уже завершён"_qs);
        QVERIFY(awaited(m_client->interrupt()).errorAs<VoiceAgentError>());
        QVERIFY(awaited(m_client->sendContextualUpdate(u"x"_qs)).errorAs<VoiceAgentError>());
        QVERIFY(awaited(m_client->end()).value);
    }
};

QTEST_MAIN(VoiceAgentClientTest)
#include "tst_voiceagentclient.moc"
