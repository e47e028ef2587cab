/*
 * Exercises the backend snapshot upload, the snapshot reader and the tutor-token request against a
 * local HTTP server that records each request and replies from a queue of canned answers. Each
 * test builds a service from a shared network manager plus two callables, one giving the base
 * address and one the bearer token, then awaits a call and checks both the outcome and the bytes
 * the server saw. init() replaces the server before every test, so queued answers and recorded
 * requests do not carry over between tests. Some tests point the application-wide proxy at the
 * server, so a request to any host would still be recorded.
 */
#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "backend/BackendSnapshotService.h"
#include "backend/BackendSyncError.h"
#include "backend/BackendSyncService.h"
#include "backend/TutorSessionError.h"
#include "backend/TutorSessionService.h"
#include "common/CancellationError.h"
#include "common/UrlPath.h"
#include "store/DeckFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace {

// A tutor-token answer's body (built, so that no address sits in a raw string literal).
QByteArray tokenAnswer(const QString& token)
{
    // The token goes in untrimmed and unchecked, so each test row decides exactly what the client
    // has to validate.
    return QJsonDocument(QJsonObject{{QStringLiteral("token"), token}}).toJson();
}

} // namespace

// The snapshot upload and the tutor-token request, against a real HTTP server.
class BackendClientsTest : public QObject {
    Q_OBJECT

private:
    // One network manager shared by every service built in a test; the services get only its
    // address.
    QNetworkAccessManager m_session;
    // Rebuilt by init() before each test, so requests() holds only that test's traffic.
    std::unique_ptr<TestHttpServer> m_server;

    // The base and the token are captured by value and handed over as callables, so the service
    // asks for them itself on each call rather than receiving fixed values.
    BackendSyncService syncService(const QString& basePath = u"/"_qs, std::optional<QString> token = {})
    {
        const QUrl base = m_server->url(basePath);
        return BackendSyncService(
            &m_session, [base] { return std::optional(base); }, [token] { return token; });
    }

    // Same as syncService but always rooted at the server's plain address, since the tutor tests
    // need no base path.
    TutorSessionService tutorService(std::optional<QString> token = {})
    {
        const QUrl base = m_server->url();
        return TutorSessionService(
            &m_session, [base] { return std::optional(base); }, [token] { return token; });
    }

private slots:
    // A fresh server per test also means its port can differ from one test to the next, which is
    // why every service reads m_server->url() again.
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void theSnapshotOnTheWire()
    {
        Card card =
            Card::fresh(u"apple"_qs, u"яблоко"_qs, QDateTime(QDate(2025, 3, 1), QTime(8, 15), Qt::UTC));
        const ActivityEvent saved = ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt);
        m_server->enqueue({204, {}});
        // The base ends in a slash and the token carries spaces and a newline; the checks below
        // show both are normalised: the path becomes /lexorin/api/v1/snapshot and the header reads
        // "Bearer secret-token".
        BackendSyncService sync = syncService(u"/lexorin/"_qs, u"  secret-token \n"_qs);
        QVERIFY(awaited(sync.sync({card}, {saved}, {})).value);

        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.target, QByteArray("/lexorin/api/v1/snapshot"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The upload client identifies itself as Lexorin/2.0, while the tutor client further down
        // sends Lexorin/3.0.
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/2.0"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer secret-token"));
        // Compact JSON has neither line breaks nor the colon-space that indented output puts after
        // each key.
        QVERIFY(!request.body.contains("\n") && !request.body.contains("\": ")); // compact
        // The snapshot holds the cards and the log in the deck file's own form.
        const std::optional<DeckFile> asDeck = decodeDeckFile(request.body.chopped(1) + ",\"version\":4}");
        // The upload has no version field (the empty-deck test shows only cards and activity), so
        // the closing brace is cut off and a version appended before the deck decoder will take
        // it; its cards and log must then equal what was passed to sync.
        QVERIFY(asDeck);
        QCOMPARE(asDeck->cards, QList<Card>{card});
        QCOMPARE(asDeck->activity, QList<ActivityEvent>{saved});
    }

    void anEmptyDeckIsStillUploaded()
    {
        BackendSyncService sync = syncService();
        // No answer is queued, yet the call still reports success and the request is recorded, so
        // an empty card list is not skipped client-side.
        QVERIFY(awaited(sync.sync({}, {}, {})).value);
        QCOMPARE(QJsonDocument::fromJson(m_server->requests().first().body).object(),
                 (QJsonObject{{u"cards"_qs, QJsonArray()}, {u"activity"_qs, QJsonArray()}}));
        // syncService() defaults to no token, so no authorization header may appear at all, not
        // even an empty one.
        QVERIFY(!m_server->requests().first().headers.contains("authorization"));
    }

    void blankTokensSendNoAuthorization_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("none") << std::optional<QString>();
        // A token of only spaces trims to nothing and counts the same as having no token.
        QTest::newRow("spaces only") << std::optional(u"   "_qs);
    }

    void blankTokensSendNoAuthorization()
    {
        QFETCH(std::optional<QString>, token);
        BackendSyncService sync = syncService(u"/"_qs, token);
        awaited(sync.sync({}, {}, {}));
        TutorSessionService tutor = tutorService(token);
        awaited(tutor.createSession({}));
        // One request from each client: blank tokens block neither call, they only drop the
        // header.
        QCOMPARE(m_server->requests().size(), 2);
        for (const TestHttpServer::Request& request : m_server->requests()) {
            QVERIFY(!request.headers.contains("authorization"));
        }
    }

    void syncAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message"); // empty: success
        QTest::newRow("200") << 200 << QString();
        QTest::newRow("204") << 204 << QString();
        // Non-2xx statuses become a BackendSyncError whose text ends with the status, e.g. 409
        // gives "(HTTP 409)"; 200 and 204 both count as success.
        QTest::newRow("409") << 409 << u"Backend отклонил синхронизацию (HTTP 409)"_qs;
        QTest::newRow("401") << 401 << u"Backend отклонил синхронизацию (HTTP 401)"_qs;
    }

    void syncAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        // The body text is irrelevant to the outcome; only the status decides it.
        m_server->enqueue({status, "not read"});
        BackendSyncService sync = syncService();
        const Outcome<bool> outcome = awaited(sync.sync({}, {}, {}));
        if (message.isEmpty()) {
            QVERIFY(outcome.value);
        } else {
            QCOMPARE(outcome.errorAs<BackendSyncError>()->description(), message);
        }
    }

    void missingAddresses()
    {
        BackendSyncService sync(
            &m_session, [] { return std::optional<QUrl>(); }, [] { return std::optional<QString>(); });
        // A base provider that yields nothing is refused before any request is made.
        QCOMPARE(awaited(sync.sync({}, {}, {})).errorAs<BackendSyncError>()->description(),
                 u"Некорректный адрес backend"_qs);
        TutorSessionService tutor(
            &m_session, [] { return std::optional(QUrl(u"not an address"_qs)); },
            [] { return std::optional<QString>(); });
        // The tutor client refuses an address that is not a usable URL with its own error text.
        QCOMPARE(awaited(tutor.createSession({})).errorAs<TutorSessionError>()->description(),
                 u"Некорректный адрес backend для AI Tutor"_qs);
        // The short wait lets a request that had slipped out reach the server before the empty
        // check.
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
    }

    void stopAbortsAnUpload()
    {
        // never makes the server hold the connection open without answering, so the upload stays
        // in flight until stopped.
        m_server->enqueue({.never = true});
        BackendSyncService sync = syncService();
        std::stop_source stop;
        QCoro::Task<Outcome<bool>> pending = captured(sync.sync({}, {}, stop.get_token()));
        // Waiting for the request first ensures the stop hits an upload already on the wire, not
        // one that never started.
        QVERIFY(m_server->waitForRequests(1));
        stop.request_stop();
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        // The server must see that unanswered connection closed, so cancelling aborts the transfer
        // rather than just abandoning the result.
        QVERIFY(m_server->waitForClosedUnanswered(1, 1000));
    }

    void theTutorRequestOnTheWire()
    {
        m_server->enqueue(
            {200,
             QJsonDocument(QJsonObject{{u"token"_qs, u" wss://agent.example/v1/convai/"
                                                     "conversation?agent_id=a&conversation_signature=s "_qs},
                                       {u"expires_in"_qs, 60}})
                 .toJson()});
        TutorSessionService tutor = tutorService(u"backend-token"_qs);
        // The returned token keeps its leading and trailing spaces exactly as the server sent
        // them, and expires_in has no bearing on the value.
        QCOMPARE(awaited(tutor.createSession({})).value,
                 std::optional(
                     u" wss://agent.example/v1/convai/conversation?agent_id=a&conversation_signature=s "_qs));
        // as received
        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/v1/tutor/session"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/3.0"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer backend-token"));
        // The tutor request is a bare POST: no body and hence no content type.
        QVERIFY(!request.headers.contains("content-type"));
        QVERIFY(request.body.isEmpty());
    }

    void tutorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString missing = u"Backend AI Tutor не вернул временный токен"_qs;
        // A 401 is reported by status even though its body holds a well-formed token.
        QTest::newRow("401") << 401 << QByteArray(R"({"token": "x"})")
                             << u"Не удалось запустить AI Tutor (HTTP 401)"_qs;
        // These four rows all end in the "no temporary token" error: a blank string, a body that
        // is not JSON, a missing key, or a key whose value is not a string.
        QTest::newRow("token of spaces") << 200 << QByteArray(R"({"token": "   "})") << missing;
        QTest::newRow("not JSON") << 200 << QByteArray("token=abc") << missing;
        QTest::newRow("no token") << 200 << QByteArray(R"({"session": "abc"})") << missing;
        QTest::newRow("token not a string") << 200 << QByteArray(R"({"token": 42})") << missing;
        // The token is the signed conversation address: wss://, or ws:// only to this machine.
        const QString unexpected = u"Backend AI Tutor вернул неожиданный ответ"_qs;
        QTest::newRow("opaque token") << 200 << QByteArray(R"({"token": "eleven-token"})") << unexpected;
        QTest::newRow("https address") << 200 << tokenAnswer(u"https://agent.example/c"_qs) << unexpected;
        QTest::newRow("ws to another host") << 200 << tokenAnswer(u"ws://agent.example/c"_qs) << unexpected;
        QTest::newRow("wss without host") << 200 << tokenAnswer(u"wss:///c"_qs) << unexpected;
        // Credentials embedded in the address are refused even over wss.
        QTest::newRow("user in the address")
            << 200 << tokenAnswer(u"wss://me:pw@agent.example/c"_qs) << unexpected;
    }

    // Addresses that open a conversation, as the backend hands them on.
    void tutorConversationAddresses_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("wss")
            << u"wss://api.elevenlabs.io/v1/convai/conversation?agent_id=a&conversation_signature=s"_qs;
        QTest::newRow("ws to 127.0.0.1") << u"ws://127.0.0.1:4567/v1/convai/conversation?agent_id=a"_qs;
        QTest::newRow("ws to localhost") << u"ws://localhost:4567/c"_qs;
        // Loopback is accepted for plain ws in its name form and both IP forms, including a
        // bracketed IPv6 address with a port.
        QTest::newRow("ws to ::1") << u"ws://[::1]:4567/c"_qs;
    }
    void tutorConversationAddresses()
    {
        QFETCH(QString, token);
        m_server->enqueue({200, tokenAnswer(token)});
        TutorSessionService tutor = tutorService();
        // An accepted address comes back unchanged, query string included.
        QCOMPARE(awaited(tutor.createSession({})).value, std::optional(token));
    }

    void tutorAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->enqueue({status, body});
        TutorSessionService tutor = tutorService();
        QCOMPARE(awaited(tutor.createSession({})).errorAs<TutorSessionError>()->description(), message);
    }

    void theTokenIsReadOffTheCallersThread_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("upload") << true;
        QTest::newRow("tutor token") << false;
    }

    void theTokenIsReadOffTheCallersThread()
    {
        QFETCH(bool, upload);
        // A secret store that answers only once the caller's event loop has turned: read
        // on the caller's thread, it would wait out its time and report that.
        std::atomic<QThread*> readOn = nullptr;
        std::atomic<bool> loopTurnedMeanwhile = false;
        QSemaphore loopTurned;
        const auto provider = [&]() -> std::optional<QString> {
            readOn = QThread::currentThread();
            // Blocks for up to three seconds until the timer below releases the semaphore; the
            // timer fires only from this thread's event loop, so if the provider ran here it would
            // time out and this flag would stay false.
            loopTurnedMeanwhile = loopTurned.tryAcquire(1, 3000);
            return u"token-read-aside"_qs;
        };
        // Twenty milliseconds is far below the provider's wait, so a provider running on another
        // thread sees the release long before its timeout.
        QTimer::singleShot(20, this, [&loopTurned] { loopTurned.release(); });
        const QUrl base = m_server->url();
        const auto address = [base] {
            return std::optional(base);
        };
        if (upload) {
            m_server->enqueue({204, {}});
            BackendSyncService sync(&m_session, address, provider);
            QVERIFY(awaited(sync.sync({}, {}, {})).value);
        } else {
            m_server->enqueue({200, tokenAnswer(u"wss://agent.example/c"_qs)});
            TutorSessionService tutor(&m_session, address, provider);
            QVERIFY(awaited(tutor.createSession({})).value);
        }
        QVERIFY(readOn.load() != nullptr);
        // Both the thread identity and the semaphore result are checked: the first shows where the
        // read happened, the second that the caller's loop kept running meanwhile.
        QVERIFY(readOn.load() != QThread::currentThread());
        QVERIFY(loopTurnedMeanwhile);
        // The token read on the other thread still reaches the header, prefixed with "Bearer ".
        QCOMPARE(m_server->requests().first().headers.value("authorization"),
                 QByteArray("Bearer token-read-aside"));
    }

    void aStopDuringTheTokenReadSendsNothing()
    {
        QSemaphore answer;
        BackendSyncService sync(
            &m_session, [base = m_server->url()] { return std::optional(base); },
            [&answer]() -> std::optional<QString> {
                // Holds the token read open until the test releases it, giving the stop a window
                // that falls inside the read.
                answer.tryAcquire(1, 3000);
                return u"token"_qs;
            });
        std::stop_source stop;
        QCoro::Task<Outcome<bool>> pending = captured(sync.sync({}, {}, stop.get_token()));
        // The stop is requested before the token returns, so the service must check for it after
        // the read and before building any request.
        stop.request_stop();
        answer.release();
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        QTest::qWait(20);
        // Nothing may reach the server even though a token did arrive in the end.
        QVERIFY(m_server->requests().isEmpty());
    }

    // A bearer token travels over HTTPS, or over plain HTTP only to this machine.
    void theTokenGoesOnlyWhereNobodyCanReadIt_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << u"https://sync.example.org/lexorin/"_qs << true;
        QTest::newRow("http to 127.0.0.1") << u"http://127.0.0.1:8788"_qs << true;
        QTest::newRow("http to 127.1.2.3") << u"http://127.1.2.3:8788"_qs << true;
        QTest::newRow("http to localhost") << u"http://LocalHost:8788"_qs << true;
        QTest::newRow("http to ::1") << u"http://[::1]:8788"_qs << true;
        QTest::newRow("http to another host") << u"http://sync.example.org"_qs << false;
        QTest::newRow("http to a LAN address") << u"http://192.168.1.20:8788"_qs << false;
        // A host that merely begins with localhost is another machine and is refused.
        QTest::newRow("http to localhost.example.org") << u"http://localhost.example.org"_qs << false;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/"_qs << false;
        // An http address without a host is refused as well.
        QTest::newRow("no host") << u"http:///api"_qs << false;
    }
    void theTokenGoesOnlyWhereNobodyCanReadIt()
    {
        QFETCH(QString, base);
        QFETCH(bool, allowed);
        QCOMPARE(UrlPath::mayCarrySecrets(QUrl(base)), allowed);
        if (allowed) {
            // Allowed bases only check the predicate; sending to them is not tried here.
            return;
        }
        // Each client refuses the address before it reads the token or sends anything.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, m_server->url().port()));
        // The guard resets the proxy on every exit, including a failed check that returns early,
        // so later tests are not routed through this server.
        const auto noProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        bool tokenRead = false;
        const auto address = [base] {
            return std::optional(QUrl(base));
        };
        const auto token = [&tokenRead]() -> std::optional<QString> {
            tokenRead = true;
            return u"secret-token"_qs;
        };
        // All four calls below use the same refused address and a token provider that only records
        // that it was asked.
        BackendSyncService sync(&m_session, address, token);
        QCOMPARE(awaited(sync.sync({}, {}, {})).errorAs<BackendSyncError>()->description(),
                 u"Некорректный адрес backend"_qs);
        TutorSessionService tutor(&m_session, address, token);
        QCOMPARE(awaited(tutor.createSession({})).errorAs<TutorSessionError>()->kind(),
                 TutorSessionError::Kind::invalidEndpoint);
        BackendSnapshotService snapshots(&m_session, address, token);
        QCOMPARE(awaited(snapshots.versions({})).errorAs<BackendSyncError>()->kind(),
                 BackendSyncError::Kind::invalidEndpoint);
        QCOMPARE(awaited(snapshots.snapshot(std::nullopt, {})).errorAs<BackendSyncError>()->kind(),
                 BackendSyncError::Kind::invalidEndpoint);
        QTest::qWait(20);
        // The token provider must not even be called, so a secret is never fetched for an address
        // that could not carry it.
        QVERIFY(!tokenRead);
        QVERIFY(m_server->requests().isEmpty());
    }

    void readsTheKeptSnapshotsBack()
    {
        const QDateTime saved(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC);
        Card card = Card::fresh(u"apple"_qs, u"яблоко"_qs, saved);
        const ActivityEvent event = ActivityEvent::make(card.id, ActivityEvent::Kind::saved, saved);
        m_server->enqueue(
            {200,
             R"({"versions":[{"version":7,"storedAt":"2026-12-02T10:00:00Z","cardCount":1,"eventCount":1},)"
             R"({"version":6,"storedAt":"2026-12-01T09:30:00Z","cardCount":0,"eventCount":0}]})"});
        // Answers are taken in queue order: the version list first, then the snapshot body,
        // matching the order of the two calls below.
        m_server->enqueue({200, encodeSnapshot({card}, {event})});
        const QUrl base = m_server->url(u"/lexorin"_qs);
        BackendSnapshotService snapshots(
            &m_session, [base] { return std::optional(base); }, [] { return std::optional(u"t0ken"_qs); });

        const Outcome<QList<BackendSnapshotVersion>> versions = awaited(snapshots.versions({}));
        QCOMPARE(versions.value,
                 (QList<BackendSnapshotVersion>{
                     {7, QDateTime(QDate(2026, 12, 2), QTime(10, 0), Qt::UTC), 1, 1}, {6, saved, 0, 0}}));
        const Outcome<DeckFile> deck = awaited(snapshots.snapshot(6, {}));
        QVERIFY(deck.value);
        QCOMPARE(deck.value->cards, QList<Card>{card});
        QCOMPARE(deck.value->activity, QList<ActivityEvent>{event});

        QCOMPARE(m_server->requests().at(0).target, QByteArray("/lexorin/api/v1/snapshots"));
        // A base without a trailing slash joins the same way as one with it, and the chosen
        // version travels as a query parameter.
        QCOMPARE(m_server->requests().at(1).target, QByteArray("/lexorin/api/v1/snapshot?version=6"));
        QCOMPARE(m_server->requests().at(1).method, QByteArray("GET"));
        QCOMPARE(m_server->requests().at(1).headers.value("authorization"), QByteArray("Bearer t0ken"));
    }

    // Only a snapshot the deck file's rules accept may reach a deck.
    void refusesAnswersThatAreNoSnapshot_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        const QString unexpected = u"Backend вернул неожиданный ответ"_qs;
        // A 404 is reported by its status even though its body is valid JSON.
        QTest::newRow("not found") << 404 << QByteArray(R"({"error":"no snapshot is stored yet"})")
                                   << u"Backend отклонил синхронизацию (HTTP 404)"_qs;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << unexpected;
        QTest::newRow("an array") << 200 << QByteArray("[]") << unexpected;
        QTest::newRow("no activity") << 200 << QByteArray(R"({"cards":[]})") << unexpected;
        QTest::newRow("a card without an id")
            << 200 << QByteArray(R"({"activity":[],"cards":[{"english":"a","russian":"а"}]})") << unexpected;
    }
    void refusesAnswersThatAreNoSnapshot()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        m_server->enqueue({status, body});
        const QUrl base = m_server->url();
        BackendSnapshotService snapshots(
            &m_session, [base] { return std::optional(base); }, [] { return std::nullopt; });
        QCOMPARE(awaited(snapshots.snapshot(std::nullopt, {})).errorAs<BackendSyncError>()->description(),
                 description);
    }

    void standBys()
    {
        // Every request of this process, to any address, goes through the test server
        // while this runs: a stand-by that sent anything anywhere would show here.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, m_server->url().port()));
        const auto noProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        // The stand-by sync reports success for a non-empty deck without sending it anywhere.
        NoOpBackendSyncService sync;
        QVERIFY(awaited(sync.sync({Card::fresh(u"a"_qs, u"а"_qs, QDateTime::currentDateTimeUtc())}, {}, {}))
                    .value);
        NoOpTutorSessionService tutor;
        // The stand-by tutor fails with invalidEndpoint instead of contacting anything.
        QCOMPARE(awaited(tutor.createSession({})).errorAs<TutorSessionError>()->kind(),
                 TutorSessionError::Kind::invalidEndpoint);
        QTest::qWait(20);
        // With the proxy catching every host, an empty request list shows that neither stand-by
        // used the network.
        QVERIFY(m_server->requests().isEmpty());
    }
};

// Runs the tests under a console application with an event loop, which the awaited calls, timers
// and qWait need; the moc include below is required because the Q_OBJECT class is defined in this
// .cpp file.
QTEST_GUILESS_MAIN(BackendClientsTest)
#include "tst_backendclients.moc"
