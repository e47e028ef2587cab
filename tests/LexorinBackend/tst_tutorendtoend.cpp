/*
 * Runs the tutor path end to end across real processes. A StandInAgentService socket and a
 * TestHttpServer play the voice-agent side, a BackendProcess is started against them, and the CLI
 * stores a user token, the backend address and one card. The application then runs its scripted
 * tutor pass offscreen and writes a JSON result file. The test reads that file for the status
 * texts and the transcript, then checks what the agent API and the conversation socket received.
 * The in-process servers can answer only while this process runs its event loop, which the QTRY
 * wait does while the application runs.
 */
#include "BackendTestSupport.h"
#include "StandInAgentService.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using BackendTest::BackendProcess;

namespace {

// Starts the CLI binary with the given environment, writes the input to its standard input and
// closes it, so a command that reads a secret sees the end of input. It blocks for up to 60
// seconds without running the event loop, so it fits only commands that need nothing from the
// servers in this process. On a timeout it kills the process and returns -1; otherwise it returns
// the exit code.
int cli(const QStringList& arguments, const QProcessEnvironment& environment, const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(LEXORIN_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitCode();
}

} // namespace

// The tutor end to end with the shipped programs: lexorin-backend with its voice-agent API
// pointed at a stand-in (an HTTP server for the signed address, a WebSocket server for the
// conversation), the learner's token in the desktop's secret store, and the lexorin
// application in its scripted tutor pass: the AI Tutor tab started, connected, one of
// Tavia's lines shown while she speaks, interrupted, stopped.
class TutorEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void aConversationThroughTheBackend()
    {
        QTemporaryDir folder;
        const QProcessEnvironment environment = BackendTest::environmentIn(folder.path());

        // The voice-agent service: the signed address from its API, the conversation on its socket.
        StandInAgentService conversation;
        TestHttpServer agentApi;
        // The single queued answer is the signed address: a JSON object whose signed_url points
        // the backend's client at the conversation socket.
        agentApi.enqueue({.status = 200,
                          .body = QJsonDocument(QJsonObject{{u"signed_url"_s, conversation.url().toString()}})
                                      .toJson(QJsonDocument::Compact)});
        // The backend reads its agent API key from this file; the later header check expects the
        // key without the trailing newline written here.
        const QString keyFile = folder.filePath(u"agent-key"_s);
        {
            QFile key(keyFile);
            QVERIFY(key.open(QIODevice::WriteOnly));
            key.write("stand-in-agent-key\n");
        }
        // Tavia greets the learner once the context has come and the learner's microphone is
        // heard, and talks on until interrupted.
        const QString greeting = u"Hello! I'm Tavia. Let's talk about apples."_s;
        // contextCame latches once any contextual_update arrives, and greeted keeps the reply to
        // one greeting even though audio chunks keep arriving.
        bool contextCame = false;
        bool greeted = false;
        connect(&conversation, &StandInAgentService::messageReceived, this,
                [&conversation, &greeting, &contextCame, &greeted](const QJsonObject& message) {
                    const QString type = message.value(u"type").toString();
                    contextCame = contextCame || type == u"contextual_update";
                    // The greeting waits for both the context and a user audio chunk after it;
                    // audio that arrives before the context gets no answer.
                    if (contextCame && !greeted && message.contains(u"user_audio_chunk")) {
                        greeted = true;
                        conversation.sendAgentResponse(greeting, 1);
                        conversation.sendAudio(1, StandInAgentService::tone(330, 8000, 16000, 0.3), 16000);
                    } else if (type == u"user_activity") {
                        conversation.sendInterruption(1);
                    }
                });

        BackendProcess backend({u"--listen"_s, u"127.0.0.1:0"_s, u"--agent-api"_s, agentApi.url().toString(),
                                u"--agent-id"_s, u"tutor-agent"_s, u"--agent-api-key-file"_s, keyFile},
                               environment);
        // The backend's error output becomes the failure message, so a backend that did not start
        // explains why.
        QVERIFY2(backend.start(), backend.errorOutput().constData());
        const BackendTest::CommandResult added =
            BackendTest::runBackend({u"add-user"_s, u"learner"_s}, environment);
        QCOMPARE(added.exitCode, 0);
        QCOMPARE(cli({u"settings"_s, u"set"_s, u"backendBaseURL"_s, backend.url().toString()}, environment),
                 0);
        // The token printed by add-user is trimmed and fed with one newline on standard input; the
        // guard below clears the same secret with empty input when the function returns, on
        // failure as well.
        QCOMPARE(cli({u"secret"_s, u"set"_s, u"backend"_s}, environment, added.out.trimmed() + '\n'), 0);
        const auto forget = qScopeGuard([&] { cli({u"secret"_s, u"set"_s, u"backend"_s}, environment, ""); });
        QCOMPARE(cli({u"add"_s, u"apple"_s, u"яблоко"_s}, environment), 0);

        const QString resultPath = folder.filePath(u"tutor-pass.json"_s);
        QProcessEnvironment appEnvironment = environment;
        appEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        // LEXORIN_E2E_TUTOR names the file the application writes its pass result into, and the
        // offscreen platform lets it run without a display.
        appEnvironment.insert(u"LEXORIN_E2E_TUTOR"_s, resultPath);
        QProcess application;
        application.setProcessEnvironment(appEnvironment);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start(QStringLiteral(LEXORIN_APP), {});
        // If a failed check leaves the function while the application still runs, the guard kills
        // it and waits for it to end.
        const auto stop = qScopeGuard([&] {
            if (application.state() != QProcess::NotRunning) {
                application.kill();
                application.waitForFinished();
            }
        });
        QVERIFY(application.waitForStarted(10000));
        // Waits up to two minutes for the application to exit, and QTRY turns the event loop in
        // the meantime. The conversation socket and agent API in this process need those turns to
        // serve the backend and the application.
        QTRY_VERIFY_WITH_TIMEOUT(application.state() == QProcess::NotRunning, 120000);

        QFile resultFile(resultPath);
        QVERIFY(resultFile.open(QIODevice::ReadOnly));
        const QJsonObject result = QJsonDocument::fromJson(resultFile.readAll()).object();
        // On a non-zero exit code the whole result JSON becomes the failure message, showing which
        // phase the pass reached.
        QVERIFY2(application.exitCode() == 0, QJsonDocument(result).toJson().constData());
        QCOMPARE(result.value(u"phase").toString(), u"done"_s);
        QCOMPARE(result.value(u"statusIdle").toString(), u"Ваш AI‑тьютор по speaking и listening"_s);
        QCOMPARE(result.value(u"statusSpeaking").toString(), u"Говорит — можно перебить"_s);
        QCOMPARE(result.value(u"transcriptWhileSpeaking").toArray(), QJsonArray{u"tavia: "_s + greeting});
        QCOMPARE(result.value(u"statusInterrupted").toString(), u"Слушает вас"_s);
        QCOMPARE(result.value(u"statusStopped").toString(), u"Ваш AI‑тьютор по speaking и listening"_s);
        QCOMPARE(result.value(u"transcriptAfterStop").toArray(), QJsonArray{u"tavia: "_s + greeting});

        // The backend asked the service for the signed address with its own key.
        QCOMPARE(agentApi.requests().size(), 1);
        QCOMPARE(agentApi.requests()[0].target,
                 "/v1/convai/conversation/get-signed-url?agent_id=tutor-agent"_ba);
        QCOMPARE(agentApi.requests()[0].headers.value("xi-api-key"), "stand-in-agent-key"_ba);
        // The conversation as the service saw it.
        QCOMPARE(conversation.conversationsOpened(), 1);
        QVERIFY(conversation.isClosed());
        // 1000 is the WebSocket code for a normal closure, so the client closed the conversation
        // deliberately rather than dropping the connection.
        QCOMPARE(conversation.clientCloseCode(), std::optional<int>(1000));
        const QList<StandInAgentService::Received>& received = conversation.received();
        QVERIFY(!received.isEmpty());
        // The initiation message must be the very first frame, before any context or audio.
        QCOMPARE(received.first().text, R"({"type":"conversation_initiation_client_data"})"_ba);
        const QList<StandInAgentService::Received> context =
            conversation.receivedOfType(u"contextual_update"_s);
        QCOMPARE(context.size(), 1);
        QVERIFY(context.first().message.value(u"text").toString().contains(
            u"The learner's highest-priority saved vocabulary is: apple — яблоко."_s));
        QCOMPARE(conversation.receivedOfType(u"user_activity"_s).size(), 1);
        QVERIFY(!conversation.audioChunks().isEmpty());
        for (const QByteArray& chunk : conversation.audioChunks()) {
            // Every audio chunk the application sent must be exactly 2560 bytes long.
            QCOMPARE(chunk.size(), 2560);
        }
    }
};

QTEST_GUILESS_MAIN(TutorEndToEndTest)
#include "tst_tutorendtoend.moc"
