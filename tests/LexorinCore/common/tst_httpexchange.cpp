/*
 * Checks that HttpExchange::send caps what it keeps of an answer and drops an upload's answer
 * unread, against a local TestHttpServer that can stream a body of any length and count the bytes
 * it sent. Each test enqueues one answer, waits for the exchange on the shared
 * QNetworkAccessManager, and checks the status, the bodyTooLarge flag and the kept body. Where the
 * body is huge, it also checks that bytesStreamed stayed under boundOnTheWire, which shows the
 * client stopped reading instead of draining the socket. RedirectingServer answers with a 307 to
 * test that redirects stay within the origin, and ClientCall rows run real clients end to end
 * against an oversized answer.
 */
#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "backend/BackendSyncService.h"
#include "backend/TutorSessionService.h"
#include "common/HttpExchange.h"
#include "common/LexorinError.h"
#include "common/NetworkError.h"
#include "translation/DeepLTranslationService.h"
#include "translation/LocalTranslationService.h"
#include "translation/MyMemoryTranslationService.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace {

// The test uses the exchange's own cap, so the "exactly the limit" and "one byte more" rows follow
// any change to it.
constexpr qint64 limit = HttpExchange::maximumBodyBytes;
// A body no client may hold: the exchange must stop long before it has arrived.
constexpr qint64 hugeBody = qint64(2) * 1024 * 1024 * 1024;
// What may have left the server when the client stops reading: the limit plus what the
// kernel's socket buffers hold on the way.
constexpr qint64 boundOnTheWire = 32 * 1024 * 1024;

// The call's outcome, with the service kept alive until it is in.
template <typename Service>
QCoro::Task<Outcome<QString>> callOn([[maybe_unused]] std::shared_ptr<Service> service,
                                     QCoro::Task<QString> call)
{
    // The service parameter is taken by value, so its copy lives in the coroutine frame and keeps
    // the service alive until the awaited call has finished, even after the caller's shared_ptr is
    // gone.
    Outcome<QString> outcome = co_await captured(std::move(call));
    co_return outcome;
}

// Answers every request with a 307 to `target`, except "/final", which gets 200 "{}".
class RedirectingServer : public QObject {
public:
    RedirectingServer()
    {
        // Port 0 lets the system pick a free port. If listen fails, QVERIFY records the failure
        // and returns from the constructor before any handler is connected.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the loop drains
            // them all.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Headers can arrive over several readyRead calls, so bytes pile up until the
                    // blank line that ends them.
                    m_received += socket->readAll();
                    if (!m_received.contains("\r\n\r\n")) {
                        return;
                    }
                    // Only the request line is matched, and the trailing space keeps a path such
                    // as "/finalx" from counting as "/final".
                    const bool final = m_received.startsWith("GET /final ");
                    // Clearing before the answer is written lets the next request start its header
                    // scan from empty.
                    m_received.clear();
                    socket->write(final
                                      ? QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                                   "Connection: close\r\n\r\n{}")
                                      : "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + target.toEncoded() +
                                            "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    // Closing after each answer means every request, including a followed
                    // redirect, comes on a fresh connection.
                    socket->disconnectFromHost();
                });
                // The socket is its own context, so this connection ends when the socket is
                // deleted.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }

    // Must be set before the first request arrives, because it is read inside the readyRead
    // handler.
    QUrl target;

private:
    QTcpServer m_server;
    QByteArray m_received;
};

} // namespace

using ClientCall = std::function<QCoro::Task<Outcome<QString>>(QNetworkAccessManager*, QUrl)>;
// Registering the std::function type lets QTest carry it as a data column.
Q_DECLARE_METATYPE(ClientCall)

// The one HTTP exchange of every client: answer bodies are capped, an upload's answer
// is never kept.
class HttpExchangeTest : public QObject {
    Q_OBJECT

private:
    QNetworkAccessManager m_session;
    // Rebuilt by init before every test function, so queued answers and byte counts never carry
    // over between tests.
    std::unique_ptr<TestHttpServer> m_server;

    // A GET with an empty body and a 20-second timeout. Tests pass `dropped` to check that the
    // answer is discarded.
    Outcome<HttpExchange::Response>
    exchange(HttpExchange::AnswerBody answerBody = HttpExchange::AnswerBody::kept)
    {
        return awaited(HttpExchange::send(&m_session, QNetworkRequest(m_server->url()), "GET", {},
                                          std::chrono::seconds(20), {}, answerBody));
    }

private slots:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void bodiesUpToTheLimitAreKept_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("empty") << qint64(0) << false;
        QTest::newRow("exactly the limit") << limit << false;
        QTest::newRow("one byte more") << limit + 1 << true;
    }

    // A body over the limit is not truncated. For "one byte more" the status is still 200,
    // bodyTooLarge is true and the body is empty.
    void bodiesUpToTheLimitAreKept()
    {
        QFETCH(qint64, size);
        QFETCH(bool, tooLarge);
        m_server->enqueue({.status = 200, .body = QByteArray(size, 'x')});
        const Outcome<HttpExchange::Response> outcome = exchange();
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, 200);
        QCOMPARE(outcome.value->bodyTooLarge, tooLarge);
        QCOMPARE(outcome.value->body.size(), tooLarge ? 0 : size);
    }

    void aHugeBodyEndsTheExchangeEarly_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("success") << 200;
        QTest::newRow("rejection") << 503;
    }

    // The server offers 2 GiB. The test only passes if the client stops early: fewer than 32 MiB
    // sent and under 10 seconds elapsed, for a success and for a 503 alike.
    void aHugeBodyEndsTheExchangeEarly()
    {
        QFETCH(int, status);
        m_server->enqueue({.status = status, .streamedBytes = hugeBody});
        QElapsedTimer clock;
        clock.start();
        const Outcome<HttpExchange::Response> outcome = exchange();
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, status); // the status still counts
        QVERIFY(outcome.value->bodyTooLarge);
        QVERIFY(outcome.value->body.isEmpty());
        QVERIFY2(m_server->bytesStreamed() < boundOnTheWire,
                 qPrintable(QString::number(m_server->bytesStreamed())));
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
    }

    void aDroppedBodyIsNeverKept_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("small") << qint64(12);
        QTest::newRow("huge") << hugeBody;
    }

    // bodyTooLarge stays false even for the 2 GiB row, so dropping an answer is not reported as an
    // overflow. The byte bound shows the body was not read to its end.
    void aDroppedBodyIsNeverKept()
    {
        QFETCH(qint64, size);
        m_server->enqueue({.status = 204, .streamedBytes = size});
        const Outcome<HttpExchange::Response> outcome = exchange(HttpExchange::AnswerBody::dropped);
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->status, 204);
        QVERIFY(outcome.value->body.isEmpty());
        QVERIFY(!outcome.value->bodyTooLarge);
        QVERIFY2(m_server->bytesStreamed() < boundOnTheWire,
                 qPrintable(QString::number(m_server->bytesStreamed())));
    }

    // Each row builds one client on the test server's URL and expects that client's own error
    // description for an answer it cannot use.
    void everyClientRejectsAnOversizedAnswer_data()
    {
        QTest::addColumn<ClientCall>("call");
        QTest::addColumn<QString>("message");
        QTest::newRow("local translator") << ClientCall([](QNetworkAccessManager* session, QUrl url) {
            auto service =
                std::make_shared<LocalTranslationService>(session, [url] { return std::optional(url); });
            return callOn(service, service->translate(u"apple"_qs, {}));
        }) << u"Локальный переводчик вернул неожиданный ответ"_qs;
        QTest::newRow("DeepL") << ClientCall([](QNetworkAccessManager* session, QUrl url) {
            auto service = std::make_shared<DeepLTranslationService>(
                session, [] { return std::optional(u"key-of-the-test-000:fx"_qs); }, [] { return QString(); },
                url);
            return callOn(service, service->translate(u"apple"_qs, {}));
        }) << u"DeepL вернул ответ в неожиданном формате"_qs;
        QTest::newRow("MyMemory") << ClientCall([](QNetworkAccessManager* session, QUrl url) {
            auto service = std::make_shared<MyMemoryTranslationService>(session, url);
            return callOn(service, service->translate(u"apple"_qs, {}));
        }) << u"Сервис перевода временно недоступен"_qs;
        QTest::newRow("tutor token") << ClientCall([](QNetworkAccessManager* session, QUrl url) {
            auto service = std::make_shared<TutorSessionService>(
                session, [url] { return std::optional(url); }, [] { return std::optional<QString>(); });
            return callOn(service, service->createSession({}));
        }) << u"Backend AI Tutor вернул неожиданный ответ"_qs;
    }

    // waitFor drives the client's coroutine to its end. The failure must be a LexorinError, and
    // the byte bound shows the client gave up before reading the 2 GiB.
    void everyClientRejectsAnOversizedAnswer()
    {
        QFETCH(ClientCall, call);
        QFETCH(QString, message);
        m_server->enqueue({.status = 200, .streamedBytes = hugeBody});
        const Outcome<QString> outcome = QCoro::waitFor(call(&m_session, m_server->url()));
        QVERIFY(outcome.errorAs<LexorinError>());
        QCOMPARE(outcome.errorAs<LexorinError>()->description(), message);
        QVERIFY2(m_server->bytesStreamed() < boundOnTheWire,
                 qPrintable(QString::number(m_server->bytesStreamed())));
    }

    // A redirect is followed within the origin only: a request that carries a secret or
    // the deck never goes on to another port or host, and the failure names the target.
    void redirectsStayWithinTheOrigin_data()
    {
        QTest::addColumn<QString>("target"); // "same", "port" or "host"
        QTest::newRow("the same origin: followed") << u"same"_qs;
        QTest::newRow("another port: refused") << u"port"_qs;
        QTest::newRow("another host: refused") << u"host"_qs;
    }
    void redirectsStayWithinTheOrigin()
    {
        QFETCH(QString, target);
        // A second server, so that the redirect target on m_server is a different origin that can
        // record whether it was reached.
        RedirectingServer redirecting;
        QUrl elsewhere = m_server->url(u"/stolen"_qs);
        if (target == u"host") {
            elsewhere.setHost(u"localhost"_qs);
        }
        redirecting.target = target == u"same" ? redirecting.url(u"/final"_qs) : elsewhere;
        QNetworkRequest request(redirecting.url(u"/api/v1/snapshot"_qs));
        // This header is what must not travel to another origin if the redirect were followed.
        request.setRawHeader("Authorization", "Bearer lxb_secret");
        const Outcome<HttpExchange::Response> outcome =
            awaited(HttpExchange::send(&m_session, request, "GET", {}, std::chrono::seconds(10), {}));
        if (target == u"same") {
            QVERIFY(outcome.value);
            QCOMPARE(outcome.value->status, 200);
            return;
        }
        QVERIFY(!outcome.value);
        const std::optional<NetworkError> error = outcome.errorAs<NetworkError>();
        QVERIFY(error);
        QCOMPARE(error->description(),
                 u"Ошибка сети: сервер перенаправил запрос на другой адрес (%1); Lexorin туда не "
                 "переходит"_qs.arg(elsewhere.toDisplayString()));
        // Waiting 100 ms gives a stray followed request time to reach m_server before its request
        // log is checked.
        QTest::qWait(100);
        QVERIFY(m_server->requests().isEmpty()); // nothing reached the other origin
    }

    void theUploadIgnoresItsAnswer()
    {
        // A 2 GiB answer to the sync upload: the sync must still succeed, and the byte bound shows
        // that the answer was never drained.
        m_server->enqueue({.status = 200, .streamedBytes = hugeBody});
        const QUrl base = m_server->url();
        BackendSyncService sync(
            &m_session, [base] { return std::optional(base); }, [] { return std::optional<QString>(); });
        QVERIFY(awaited(sync.sync({}, {}, {})).value);
        QVERIFY2(m_server->bytesStreamed() < boundOnTheWire,
                 qPrintable(QString::number(m_server->bytesStreamed())));
    }
};

// A QCoreApplication without a GUI still runs the event loop that the sockets and coroutines need.
QTEST_GUILESS_MAIN(HttpExchangeTest)
#include "tst_httpexchange.moc"
