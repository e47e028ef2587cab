#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "lookup/DictionaryTranslator.h"
#include "server/HttpMessage.h"
#include "server/HttpServer.h"
#include "server/TranslationEndpoint.h"
#include "server/TranslatorOptions.h"
#include "translation/LocalTranslationError.h"
#include "translation/LocalTranslationService.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {

// One answer as read off the wire.
struct RawAnswer {
    // Stays 0 when no complete answer arrived, which every caller takes as the sign of a timeout.
    int status = 0;
    // Holds the status line and headers, without the blank line that ends them.
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server closed the connection after it

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A client that writes exactly the bytes given, for requests no HTTP library sends.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // A failed connection is not reported here; it shows later as answer() returning status 0.
        m_socket.waitForConnected(3000);
    }

    void send(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }

    // The next answer, or status 0 when none came within the time.
    RawAnswer answer(int milliseconds = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            // Buffered bytes are examined before any read, so a pipelined answer that was already
            // received is returned at once.
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                RawAnswer answer;
                answer.head = m_buffer.first(headEnd);
                // Bytes 9 to 11 of a status line such as "HTTP/1.1 413 Payload Too Large" are its
                // code, here 413.
                answer.status = answer.head.mid(9, 3).toInt();
                // Header names are matched on a lowercased copy because HTTP names ignore case. 15
                // is the length of "content-length:", so "Content-Length: 42\r\n" yields 42, and a
                // missing header yields an empty body, as for a 100 Continue.
                const qsizetype at = answer.head.toLower().indexOf("content-length:");
                const qsizetype length =
                    at < 0 ? 0 : answer.head.mid(at + 15).split('\r').first().trimmed().toLongLong();
                if (m_buffer.size() >= headEnd + 4 + length) {
                    answer.body = m_buffer.mid(headEnd + 4, length);
                    // Only this answer is removed from the buffer; whatever follows stays for the
                    // next call.
                    m_buffer.remove(0, headEnd + 4 + length);
                    if (answer.head.toLower().contains("connection: close")) {
                        // After Connection: close the client waits up to 2 s to see the server
                        // really close the socket.
                        answer.closed = waitForClose(2000);
                    }
                    return answer;
                }
            }
            // With a limit of 0, used for polling, the call ends as soon as any time has passed,
            // after at most one 50 ms read.
            if (timer.elapsed() > milliseconds) {
                return {};
            }
            // A closed socket with nothing left to read can bring no more bytes, so waiting longer
            // would only spend the time.
            if (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.bytesAvailable() == 0) {
                return {};
            }
            m_socket.waitForReadyRead(50);
            m_buffer += m_socket.readAll();
        }
    }

    bool waitForClose(int milliseconds)
    {
        QElapsedTimer timer;
        timer.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < milliseconds) {
            m_socket.waitForReadyRead(50);
            // Bytes read while waiting for the close are kept in the buffer rather than dropped.
            m_buffer += m_socket.readAll();
        }
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }

    // abort drops the connection at once and discards whatever is still queued for writing.
    void close() { m_socket.abort(); }

    // Whatever arrived, unparsed.
    QByteArray rawAvailable()
    {
        // This reads straight from the socket, past m_buffer, so bytes taken here are never seen
        // by answer().
        m_socket.waitForReadyRead(20);
        return m_socket.readAll();
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

// Builds a complete HTTP/1.1 POST with Host, a JSON content type and a Content-Length counted in
// bytes of the body.
QByteArray post(const QByteArray& body, const QByteArray& path = "/api/v1/translate")
{
    return "POST " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray textBody(const QString& text)
{
    // Produces a single-line body such as {"text":"apple"}.
    return QJsonDocument(QJsonObject{{u"text"_qs, text}}).toJson(QJsonDocument::Compact);
}

// The real program, started on a free port of 127.0.0.1.
class TranslatorProcess {
public:
    explicit TranslatorProcess(QStringList arguments = {})
    {
        // The fixture dictionaries are used unless a test names its own folder.
        if (!arguments.contains(u"--dictionaries"_qs)) {
            arguments << u"--dictionaries"_qs << QStringLiteral(TRANSLATOR_FIXTURES);
        }
        // The program ends with the test even when the test itself is cut short.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // Port 0 lets the system choose, and the program is expected to print the chosen address
        // as its first line.
        m_process.start(QStringLiteral(LEXORIN_TRANSLATOR),
                        QStringList{u"--listen"_qs, u"127.0.0.1:0"_qs} + arguments);
        QByteArray line;
        // Reads until a whole line has come, or until no output arrives for 10 s.
        while (!line.contains('\n') && m_process.waitForReadyRead(10000)) {
            line += m_process.readAllStandardOutput();
        }
        m_line = QString::fromUtf8(line).trimmed();
        m_port = quint16(m_line.section(u':', -1).toUInt());
    }

    ~TranslatorProcess()
    {
        // terminate asks the program to stop; kill follows only if it has not ended after 3 s.
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    quint16 port() const { return m_port; }
    const QString& firstLine() const { return m_line; }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_line;
    quint16 m_port = 0;
};

struct Finished {
    // Stays -1 when the program did not finish within 10 s.
    int exitCode = -1;
    QString out;
    QString err;
};

Finished runToEnd(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(LEXORIN_TRANSLATOR), arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        // An empty Finished marks the timeout: exit code -1 and no output.
        return {};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

// The translator's HTTP protocol and its errors over real HTTP on 127.0.0.1, against the
// real program, and the pieces of its front (request reading, limits, LibreTranslate)
// in process where a setting must be small.
class TranslatorServerTest : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every slot that talks to the real program.
    std::unique_ptr<TranslatorProcess> m_translator;
    QNetworkAccessManager m_session;

    // Problems found while reading the fixture dictionaries are ignored here.
    std::unique_ptr<DictionaryTranslator> fixtureTranslator()
    {
        QStringList problems;
        return std::make_unique<DictionaryTranslator>(
            DictionaryTranslator::sourcesIn(QStringLiteral(TRANSLATOR_FIXTURES), problems));
    }

private slots:
    void initTestCase()
    {
        m_translator = std::make_unique<TranslatorProcess>();
        // On failure the message shows whatever line the program printed instead.
        QVERIFY2(m_translator->port() != 0, qPrintable(m_translator->firstLine()));
        QCOMPARE(m_translator->firstLine(),
                 QStringLiteral("listening on http://127.0.0.1:%1").arg(m_translator->port()));
    }

    void cleanupTestCase() { m_translator.reset(); }

    void theApplicationsClientGetsTranslations()
    {
        // The service learns the program's address only through this lambda.
        LocalTranslationService local(&m_session, [this] { return std::optional(m_translator->base()); });
        // Answered from another headword: the answer says which.
        QCOMPARE(awaited(local.translate(u"apples"_qs, {})).value,
                 std::optional(u"apple → яблоко, яблоня"_qs));
        QCOMPARE(awaited(local.translate(u"  gave up "_qs, {})).value,
                 std::optional(u"give up → оставить, отказаться"_qs));
        // What the dictionaries lack is a 404 of the translator's own, so the application
        // goes on to DeepL, and says what happened.
        const Outcome<QString> missing = awaited(local.translate(u"xylophone"_qs, {}));
        QCOMPARE(missing.errorAs<LocalTranslationError>()->description(), u"Слова нет в офлайн-словаре"_qs);
    }

    void translationAnswersSayWhereTheyCameFrom()
    {
        RawClient client(m_translator->port());
        client.send(post(textBody(u"Adam’s apple"_qs)));
        const RawAnswer answer = client.answer();
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.head.contains("Content-Type: application/json"));
        // The query carries a typographic apostrophe while the headword in the answer has a plain
        // one, so the entry was found across the two forms.
        QCOMPARE(answer.json(), (QJsonObject{{u"translation"_qs, u"адамово яблоко"_qs},
                                             {u"source"_qs, u"freedict-eng-rus"_qs},
                                             {u"headword"_qs, u"Adam's apple"_qs}}));
    }

    void health()
    {
        RawClient client(m_translator->port());
        client.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        const RawAnswer answer = client.answer();
        QCOMPARE(answer.status, 200);
        const QJsonObject health = answer.json();
        QCOMPARE(health.value(u"status"_qs).toString(), u"ok"_qs);
        // toBool(true) makes a missing key fail the comparison, so the field must be present and
        // false.
        QCOMPARE(health.value(u"libretranslate"_qs).toBool(true), false);
        const QJsonArray dictionaries = health.value(u"dictionaries"_qs).toArray();
        // The fixtures hold two dictionaries, reported in this order, and the first has 30
        // headwords.
        QCOMPARE(dictionaries.size(), 2);
        QCOMPARE(dictionaries[0].toObject().value(u"name"_qs).toString(), u"mueller7"_qs);
        QCOMPARE(dictionaries[0].toObject().value(u"headwords"_qs).toInt(), 30);
        QCOMPARE(dictionaries[1].toObject().value(u"name"_qs).toString(), u"freedict-eng-rus"_qs);
    }

    void badRequestsGetAStatusAndAJsonError_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // closes marks the framing faults, where the server cannot tell where a next request would
        // begin and must drop the connection. Every other row must leave the connection open for a
        // following request.
        QTest::addColumn<bool>("closes");
        QTest::newRow("not JSON") << post("apple") << 400 << false;
        QTest::newRow("JSON array") << post("[\"apple\"]") << 400 << false;
        QTest::newRow("no text") << post("{\"txt\": \"apple\"}") << 400 << false;
        QTest::newRow("text a number") << post("{\"text\": 5}") << 400 << false;
        QTest::newRow("blank text") << post(textBody(u" \n\t "_qs)) << 400 << false;
        // The limit is 500 characters: 501 gives 413. 500 Cyrillic letters (1000 bytes in UTF-8)
        // and 500 e's each with a combining accent (1000 UTF-16 units) both pass the limit and
        // fail only as not found.
        QTest::newRow("501 characters") << post(textBody(QString(501, u'a'))) << 413 << false;
        QTest::newRow("500 Cyrillic characters") << post(textBody(QString(500, u'ж'))) << 404 << false;
        QTest::newRow("500 accented characters")
            << post(textBody(u"e\u0301"_qs.repeated(500))) << 404 << false;
        QTest::newRow("nothing found") << post(textBody(u"xylophone"_qs)) << 404 << false;
        QTest::newRow("wrong method")
            << QByteArray("GET /api/v1/translate HTTP/1.1\r\nHost: x\r\n\r\n") << 405 << false;
        QTest::newRow("unknown path") << post(textBody(u"apple"_qs), "/api/v2/translate") << 404 << false;
        QTest::newRow("malformed request line") << QByteArray("HELLO\r\n\r\n") << 400 << true;
        QTest::newRow("unknown HTTP version") << QByteArray("GET /health HTTP/2.0\r\n\r\n") << 505 << true;
        QTest::newRow("broken Content-Length")
            << QByteArray("POST /api/v1/translate HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello") << 400
            << true;
        QTest::newRow("chunked body") << QByteArray("POST /api/v1/translate HTTP/1.1\r\nTransfer-Encoding: "
                                                    "chunked\r\n\r\n5\r\napple\r\n0\r\n\r\n")
                                      << 411 << true;
        QTest::newRow("headers over 16 KiB")
            << QByteArray("GET /health HTTP/1.1\r\nX-Long: " + QByteArray(17 * 1024, 'a') + "\r\n\r\n") << 431
            << true;
    }

    void badRequestsGetAStatusAndAJsonError()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(bool, closes);
        RawClient client(m_translator->port());
        client.send(request);
        const RawAnswer answer = client.answer();
        QCOMPARE(answer.status, status);
        // The body is printed when it holds no error text.
        QVERIFY2(!answer.json().value(u"error"_qs).toString().isEmpty(), answer.body.constData());
        QCOMPARE(answer.closed, closes);
        if (!closes) {
            // The connection serves the next request.
            client.send(post(textBody(u"apple"_qs)));
            QCOMPARE(client.answer().status, 200);
        }
    }

    void headAnswersWithoutABody()
    {
        RawClient client(m_translator->port());
        client.send("HEAD /health HTTP/1.1\r\n\r\n");
        QByteArray head;
        // Raw reads collect bytes until the end of the headers appears, within 3 s.
        QVERIFY(QTest::qWaitFor([&] { return (head += client.rawAvailable()).contains("\r\n\r\n"); }, 3000));
        head += client.rawAvailable(); // a body, had one been sent, would be here by now
        QVERIFY(head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(head.endsWith("\r\n\r\n")); // nothing after the headers
        // The same connection reads the next answer from its first byte.
        client.send("GET /health HTTP/1.1\r\n\r\n");
        QCOMPARE(client.answer().json().value(u"status"_qs).toString(), u"ok"_qs);
    }

    void aClientThatExpectsContinueIsToldToSend()
    {
        RawClient client(m_translator->port());
        const QByteArray body = textBody(u"apple"_qs);
        // Only the headers are sent, so the server must answer with an interim 100 before the body
        // is written.
        client.send("POST /api/v1/translate HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n");
        QCOMPARE(client.answer(2000).status, 100);
        client.send(body);
        QCOMPARE(client.answer().status, 200);
    }

    void aWrongMethodIsToldTheRightOne()
    {
        RawClient client(m_translator->port());
        client.send("DELETE /health HTTP/1.1\r\n\r\n");
        const RawAnswer answer = client.answer();
        QCOMPARE(answer.status, 405);
        QVERIFY(answer.head.contains("Allow: GET, HEAD"));
    }

    void bodiesUpTo64KiBAreRead()
    {
        QByteArray body = textBody(u"apple"_qs);
        // Spaces after the opening brace pad the JSON, which stays valid, to exactly 65536 bytes.
        body.insert(1, QByteArray(64 * 1024 - body.size(), ' '));
        QCOMPARE(body.size(), 64 * 1024);
        RawClient client(m_translator->port());
        client.send(post(body));
        QCOMPARE(client.answer().status, 200);
        // One more space makes 65537 bytes, one past the limit, which must give 413 and a closed
        // connection.
        body.insert(1, ' ');
        client.send(post(body));
        const RawAnswer tooLarge = client.answer();
        QCOMPARE(tooLarge.status, 413);
        QVERIFY(tooLarge.closed);
    }

    void aLargerBodyIsRefusedBeforeItIsSent()
    {
        // Only the headers go out: the answer cannot wait for the 100 MB announced.
        RawClient client(m_translator->port());
        client.send("POST /api/v1/translate HTTP/1.1\r\nContent-Length: 100000000\r\n\r\n{\"text\": \"");
        QElapsedTimer timer;
        timer.start();
        const RawAnswer answer = client.answer(3000);
        QCOMPARE(answer.status, 413);
        // An answer within 1 s shows that the refusal came from the Content-Length header alone.
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(answer.closed);
        // A new connection shows that the server still serves after refusing.
        RawClient next(m_translator->port());
        next.send(post(textBody(u"apple"_qs)));
        QCOMPARE(next.answer().status, 200);
    }

    void aLargerBodyBeingSentStillGetsItsAnswer()
    {
        // A client that sends its body without waiting reads the 413 all the same,
        // and the server holds no more of it than one request's worth.
        RawClient client(m_translator->port());
        // The 4,000,000 bytes follow the headers in the same write, without waiting for any
        // answer.
        client.send("POST /api/v1/translate HTTP/1.1\r\nContent-Length: 4000000\r\n\r\n" +
                    QByteArray(4000000, 'a'));
        const RawAnswer answer = client.answer(5000);
        QCOMPARE(answer.status, 413);
    }

    void requestsOnOneConnectionAreAnsweredInOrder()
    {
        RawClient client(m_translator->port());
        // Three requests go out in one write, and their answers must come back in the same order
        // on the one connection.
        client.send(post(textBody(u"apple"_qs)) + "GET /health HTTP/1.1\r\n\r\n" + post(textBody(u"zoo"_qs)));
        QCOMPARE(client.answer().json().value(u"translation"_qs).toString(), u"яблоко, яблоня"_qs);
        QCOMPARE(client.answer().json().value(u"status"_qs).toString(), u"ok"_qs);
        QCOMPARE(client.answer().json().value(u"translation"_qs).toString(), u"зоопарк"_qs);
        // Connection: close asks the server to end the connection after this answer.
        client.send("GET /health HTTP/1.1\r\nConnection: close\r\n\r\n");
        const RawAnswer last = client.answer();
        QCOMPARE(last.status, 200);
        QVERIFY(last.closed);
    }

    void theProgramSaysWhyItCannotStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Usage errors end with code 2 and runtime failures with code 1; the reason goes to stderr
        // and nothing goes to stdout.
        QTest::newRow("unknown option") << QStringList{u"--port"_qs, u"1"_qs} << 2 << u"--port"_qs;
        QTest::newRow("bad address") << QStringList{u"--listen"_qs, u"localhost"_qs} << 2 << u"HOST:PORT"_qs;
        QTest::newRow("bad LibreTranslate address")
            << QStringList{u"--libretranslate"_qs, u"ftp://x"_qs} << 2 << u"--libretranslate"_qs;
        QTest::newRow("no dictionaries")
            << QStringList{u"--listen"_qs, u"127.0.0.1:0"_qs, u"--dictionaries"_qs, u"/nonexistent"_qs} << 1
            << u"mueller7-dict"_qs;
    }

    void theProgramSaysWhyItCannotStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const Finished finished = runToEnd(arguments);
        QCOMPARE(finished.exitCode, exitCode);
        QVERIFY2(finished.err.contains(message), qPrintable(finished.err));
        QVERIFY(finished.out.isEmpty());
    }

    void aTakenPortIsReported()
    {
        QTcpServer taken;
        // This server keeps the port bound while the program tries to listen on it.
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        const Finished finished =
            runToEnd({u"--listen"_qs, QStringLiteral("127.0.0.1:%1").arg(taken.serverPort()),
                      u"--dictionaries"_qs, QStringLiteral(TRANSLATOR_FIXTURES)});
        QCOMPARE(finished.exitCode, 1);
        QVERIFY2(finished.err.contains(u"адрес уже занят"_qs), qPrintable(finished.err));
        // The program must not announce that it listens on a port it could not bind.
        QVERIFY(!finished.out.contains(u"listening"_qs));
    }

    void helpIsPrinted()
    {
        const Finished finished = runToEnd({u"--help"_qs});
        QCOMPARE(finished.exitCode, 0);
        QVERIFY(finished.out.contains(u"--libretranslate URL"_qs));
    }

    void commandLineOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("libreTranslate");
        QTest::newRow("defaults: loopback") << QStringList{} << u"127.0.0.1"_qs << 8787 << QString();
        QTest::newRow("localhost") << QStringList{u"--listen"_qs, u"localhost:9000"_qs} << u"127.0.0.1"_qs
                                   << 9000 << QString();
        QTest::newRow("IPv6") << QStringList{u"--listen=[::1]:0"_qs} << u"[::1]"_qs << 0 << QString();
        QTest::newRow("all interfaces when told")
            << QStringList{u"--listen"_qs, u"0.0.0.0:8787"_qs} << u"0.0.0.0"_qs << 8787 << QString();
        QTest::newRow("LibreTranslate") << QStringList{u"--libretranslate"_qs, u"http://127.0.0.1:5000"_qs}
                                        << u"127.0.0.1"_qs << 8787 << u"http://127.0.0.1:5000"_qs;
    }

    void commandLineOptions()
    {
        QFETCH(QStringList, arguments);
        // The options are parsed in this process; no program runs.
        const TranslatorOptions::Parsed parsed = TranslatorOptions::parse(arguments);
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        QTEST(parsed.options->host, "host");
        QTEST(int(parsed.options->port), "port");
        QTEST(parsed.options->libreTranslate.value_or(QUrl()).toString(), "libreTranslate");
        // Every row keeps the default dictionary folder.
        QCOMPARE(parsed.options->dictionaries, u"/usr/share/dictd"_qs);
    }

    void anIdleOrSlowConnectionIsClosed()
    {
        std::unique_ptr<DictionaryTranslator> translator = fixtureTranslator();
        TranslationEndpoint endpoint(*translator, std::nullopt);
        HttpServer::Settings settings;
        // 300 ms lets the timeouts fire well within the test's waits.
        settings.idleTimeout = std::chrono::milliseconds(300);
        HttpServer server(
            [&endpoint](HttpRequest r, std::stop_token s) { return endpoint.handle(std::move(r), s); },
            settings);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));

        RawClient slow(server.serverPort());
        // The header promises 20 body bytes but only 4 follow, so the request never completes.
        slow.send("POST /api/v1/translate HTTP/1.1\r\nContent-Length: 20\r\n\r\n{\"te");
        // This client connects and sends nothing.
        RawClient idle(server.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 2, 2000);
        RawAnswer late;
        // The server runs in this process and needs its events processed, so the client is polled
        // in 20 ms slices from qWaitFor instead of blocking for a whole answer.
        QVERIFY(QTest::qWaitFor([&] { return (late = slow.answer(20)).status != 0; }, 3000));
        QCOMPARE(late.status, 408);
        // Both connections, the slow one and the idle one, must be closed.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 5000);

        // A request that trickles in, a byte every 100 ms, has the same time in all: every
        // byte no longer buys another 300 ms.
        RawClient trickling(server.serverPort());
        // The whole request is 69 bytes, which at one byte per 100 ms would take about 7 s. A 408
        // within 2 s therefore shows that the time does not restart with each byte.
        const QByteArray request =
            "POST /api/v1/translate HTTP/1.1\r\nContent-Length: 20\r\n\r\n{\"text\": \"ap\"}";
        QElapsedTimer clock;
        clock.start();
        RawAnswer cut;
        for (qsizetype sent = 0; sent < request.size() && cut.status == 0; ++sent) {
            trickling.send(request.mid(sent, 1));
            QTest::qWait(100);
            // answer(0) only looks at what has arrived, so sending goes on until an answer is
            // seen.
            cut = trickling.answer(0);
        }
        QVERIFY(QTest::qWaitFor([&] { return cut.status != 0 || (cut = trickling.answer(20)).status != 0; },
                                3000));
        QCOMPARE(cut.status, 408);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    }

    void tooManyConnectionsAreTurnedAway()
    {
        std::unique_ptr<DictionaryTranslator> translator = fixtureTranslator();
        TranslationEndpoint endpoint(*translator, std::nullopt);
        HttpServer::Settings settings;
        // Two connections are the limit here.
        settings.maximumConnections = 2;
        HttpServer server(
            [&endpoint](HttpRequest r, std::stop_token s) { return endpoint.handle(std::move(r), s); },
            settings);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        RawClient first(server.serverPort());
        RawClient second(server.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 2, 2000);
        RawClient third(server.serverPort());
        RawAnswer refused;
        QVERIFY(QTest::qWaitFor([&] { return (refused = third.answer(20)).status != 0; }, 3000));
        // The third connection is refused with 503 while the first two stay open, and the first
        // still gets its translation.
        QCOMPARE(refused.status, 503);
        first.send(post(textBody(u"apple"_qs)));
        RawAnswer served;
        QVERIFY(QTest::qWaitFor([&] { return (served = first.answer(20)).status != 0; }, 3000));
        QCOMPARE(served.status, 200);
    }
};

// What the dictionaries cannot answer, passed to a LibreTranslate stand-in.
class LibreTranslateBridgeTest : public QObject {
    Q_OBJECT

private:
    QNetworkAccessManager m_session;
    std::unique_ptr<TestHttpServer> m_libre;
    std::unique_ptr<DictionaryTranslator> m_translator;
    std::unique_ptr<TranslationEndpoint> m_endpoint;
    // Reset before m_endpoint in cleanup, because its handler calls the endpoint.
    std::unique_ptr<HttpServer> m_server;

    RawAnswer ask(const QString& text)
    {
        RawClient client(m_server->serverPort());
        client.send(post(textBody(text)));
        RawAnswer answer;
        // Polled in 20 ms slices so the server in this process keeps getting its events; no answer
        // within 5 s gives status 0.
        if (!QTest::qWaitFor([&] { return (answer = client.answer(20)).status != 0; }, 5000)) {
            return {};
        }
        return answer;
    }

private slots:
    void init()
    {
        // Each test gets a fresh upstream server, dictionary, endpoint and server, so queued
        // answers and recorded requests never carry over.
        m_libre = std::make_unique<TestHttpServer>();
        QStringList problems;
        m_translator = std::make_unique<DictionaryTranslator>(
            DictionaryTranslator::sourcesIn(QStringLiteral(TRANSLATOR_FIXTURES), problems));
        // LibreTranslate requests go to the /libre path of the test server and are given 400 ms.
        m_endpoint = std::make_unique<TranslationEndpoint>(
            *m_translator,
            LibreTranslateClient(&m_session, m_libre->url(u"/libre"_qs), std::chrono::milliseconds(400)));
        m_server = std::make_unique<HttpServer>(
            [this](HttpRequest r, std::stop_token s) { return m_endpoint->handle(std::move(r), s); },
            HttpServer::Settings{});
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    }

    void cleanup()
    {
        // The server goes first because its handler refers to the endpoint; m_libre and
        // m_translator are replaced by the next init.
        m_server.reset();
        m_endpoint.reset();
    }

    void sentencesArePassedOn()
    {
        m_libre->enqueue({200, R"({"translatedText": " Мне нравятся яблоки. "})"});
        const RawAnswer answer = ask(u"I like apples."_qs);
        QCOMPARE(answer.status, 200);
        // The spaces around the upstream translation are trimmed, and the source names
        // libretranslate.
        QCOMPARE(answer.json(), (QJsonObject{{u"translation"_qs, u"Мне нравятся яблоки."_qs},
                                             {u"source"_qs, u"libretranslate"_qs}}));
        QCOMPARE(m_libre->requests().size(), 1);
        const TestHttpServer::Request& request = m_libre->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        // The client appends /translate to the path it was given and sends a JSON body.
        QCOMPARE(request.target, QByteArray("/libre/translate"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{u"q"_qs, u"I like apples."_qs},
                                                                              {u"source"_qs, u"en"_qs},
                                                                              {u"target"_qs, u"ru"_qs},
                                                                              {u"format"_qs, u"text"_qs}}));
    }

    void whatTheDictionariesKnowStaysHere()
    {
        QCOMPARE(ask(u"apples"_qs).json().value(u"source"_qs).toString(), u"mueller7"_qs);
        // A dictionary hit makes no upstream request at all.
        QVERIFY(m_libre->requests().isEmpty());
    }

    void failuresOfTheBridge_data()
    {
        QTest::addColumn<TestHttpServer::Answer>("upstream");
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << TestHttpServer::Answer{500, "{}"} << 502;
        QTest::newRow("not a translation") << TestHttpServer::Answer{200, R"({"error": "x"})"} << 502;
        QTest::newRow("not JSON") << TestHttpServer::Answer{200, "<html>"} << 502;
        // An upstream answer equal to the query counts as no translation, so the client gets a 404
        // as for a word missing from the dictionaries.
        QTest::newRow("given back untranslated")
            << TestHttpServer::Answer{200, R"({"translatedText": "qwerty"})"} << 404;
        // For the too slow row, the 400 ms client limit must end the request with 504.
        QTest::newRow("too slow") << TestHttpServer::Answer{200, R"({"translatedText": "поздно"})", 3000}
                                  << 504;
    }

    void failuresOfTheBridge()
    {
        QFETCH(TestHttpServer::Answer, upstream);
        QFETCH(int, status);
        m_libre->enqueue(upstream);
        QElapsedTimer timer;
        timer.start();
        const RawAnswer answer = ask(u"qwerty"_qs);
        QCOMPARE(answer.status, status);
        QVERIFY(!answer.json().value(u"error"_qs).toString().isEmpty());
        // Within the application's 1.2 s even when LibreTranslate is slow.
        QVERIFY(timer.elapsed() < 1200);
    }

    void aClientThatLeavesStopsThePassOn()
    {
        // A bridge that would wait 10 s: only the client's leaving can end the request.
        TranslationEndpoint patient(*m_translator, LibreTranslateClient(&m_session, m_libre->url(),
                                                                        std::chrono::milliseconds(10000)));
        HttpServer server(
            [&patient](HttpRequest r, std::stop_token s) { return patient.handle(std::move(r), s); },
            HttpServer::Settings{});
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        m_libre->enqueue({200, "{}", 0, true});
        RawClient client(server.serverPort());
        client.send(post(textBody(u"qwerty"_qs)));
        // Waits until the request has reached upstream, so the client leaves while it is still
        // pending.
        QVERIFY(m_libre->waitForRequests(1));
        client.close();
        // The upstream request must be dropped unanswered within 3 s, long before the 10 s limit.
        QVERIFY(m_libre->waitForClosedUnanswered(1, 3000));
    }

    void theProgramPassesOnWhenTold()
    {
        m_libre->enqueue({200, R"({"translatedText": "Где вокзал?"})"});
        // The real program is pointed at the same test server through --libretranslate.
        TranslatorProcess translator({u"--libretranslate"_qs, m_libre->url(u"/libre"_qs).toString()});
        QVERIFY(translator.port() != 0);
        LocalTranslationService local(&m_session, [&translator] { return std::optional(translator.base()); });
        QCOMPARE(awaited(local.translate(u"Where is the station?"_qs, {})).value,
                 std::optional(u"Где вокзал?"_qs));
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    TranslatorServerTest server;
    LibreTranslateBridgeTest bridge;
    // Both objects run in one application. OR-ing the results gives nonzero when either one had
    // failures, and the second runs even if the first failed.
    return QTest::qExec(&server, argc, argv) | QTest::qExec(&bridge, argc, argv);
}

#include "tst_translatorserver.moc"
