#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "backend/BackendSyncError.h"
#include "backend/BackendSyncService.h"
#include "backend/TutorSessionError.h"
#include "backend/TutorSessionService.h"
#include "common/CancellationError.h"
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

// The snapshot upload and the tutor-token request, against a real HTTP server.
class BackendClientsTest : public QObject {
    Q_OBJECT

private:
    QNetworkAccessManager m_session;
    std::unique_ptr<TestHttpServer> m_server;

    BackendSyncService syncService(const QString& basePath = u"/"_qs, std::optional<QString> token = {})
    {
        const QUrl base = m_server->url(basePath);
        return BackendSyncService(
            &m_session, [base] { return std::optional(base); }, [token] { return token; });
    }

    TutorSessionService tutorService(std::optional<QString> token = {})
    {
        const QUrl base = m_server->url();
        return TutorSessionService(
            &m_session, [base] { return std::optional(base); }, [token] { return token; });
    }

private slots:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void theSnapshotOnTheWire()
    {
        Card card =
            Card::fresh(u"apple"_qs, u"яблоко"_qs, QDateTime(QDate(2025, 3, 1), QTime(8, 15), Qt::UTC));
        const ActivityEvent saved = ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt);
        m_server->enqueue({204, {}});
        BackendSyncService sync = syncService(u"/lexorin/"_qs, u"  secret-token \n"_qs);
        QVERIFY(awaited(sync.sync({card}, {saved}, {})).value);

        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("PUT"));
        QCOMPARE(request.target, QByteArray("/lexorin/api/v1/snapshot"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/2.0"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer secret-token"));
        QVERIFY(!request.body.contains("\n") && !request.body.contains("\": ")); // compact
        // The snapshot holds the cards and the log in the deck file's own form.
        const std::optional<DeckFile> asDeck = decodeDeckFile(request.body.chopped(1) + ",\"version\":4}");
        QVERIFY(asDeck);
        QCOMPARE(asDeck->cards, QList<Card>{card});
        QCOMPARE(asDeck->activity, QList<ActivityEvent>{saved});
    }

    void anEmptyDeckIsStillUploaded()
    {
        BackendSyncService sync = syncService();
        QVERIFY(awaited(sync.sync({}, {}, {})).value);
        QCOMPARE(QJsonDocument::fromJson(m_server->requests().first().body).object(),
                 (QJsonObject{{u"cards"_qs, QJsonArray()}, {u"activity"_qs, QJsonArray()}}));
        QVERIFY(!m_server->requests().first().headers.contains("authorization"));
    }

    void blankTokensSendNoAuthorization_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("spaces only") << std::optional(u"   "_qs);
    }

    void blankTokensSendNoAuthorization()
    {
        QFETCH(std::optional<QString>, token);
        BackendSyncService sync = syncService(u"/"_qs, token);
        awaited(sync.sync({}, {}, {}));
        TutorSessionService tutor = tutorService(token);
        awaited(tutor.createSession({}));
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
        QTest::newRow("409") << 409 << u"Backend отклонил синхронизацию (HTTP 409)"_qs;
        QTest::newRow("401") << 401 << u"Backend отклонил синхронизацию (HTTP 401)"_qs;
    }

    void syncAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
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
        QCOMPARE(awaited(sync.sync({}, {}, {})).errorAs<BackendSyncError>()->description(),
                 u"Некорректный адрес backend"_qs);
        TutorSessionService tutor(
            &m_session, [] { return std::optional(QUrl(u"not an address"_qs)); },
            [] { return std::optional<QString>(); });
        QCOMPARE(awaited(tutor.createSession({})).errorAs<TutorSessionError>()->description(),
                 u"Некорректный адрес backend для AI Tutor"_qs);
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
    }

    void stopAbortsAnUpload()
    {
        m_server->enqueue({.never = true});
        BackendSyncService sync = syncService();
        std::stop_source stop;
        QCoro::Task<Outcome<bool>> pending = captured(sync.sync({}, {}, stop.get_token()));
        QVERIFY(m_server->waitForRequests(1));
        stop.request_stop();
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        QVERIFY(m_server->waitForClosedUnanswered(1, 1000));
    }

    void theTutorRequestOnTheWire()
    {
        m_server->enqueue({200, R"({"token": " eleven-token ", "expires_in": 60})"});
        TutorSessionService tutor = tutorService(u"backend-token"_qs);
        QCOMPARE(awaited(tutor.createSession({})).value, std::optional(u" eleven-token "_qs)); // as received
        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/v1/tutor/session"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/3.0"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("Bearer backend-token"));
        QVERIFY(!request.headers.contains("content-type"));
        QVERIFY(request.body.isEmpty());
    }

    void tutorAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString missing = u"Backend AI Tutor не вернул временный токен"_qs;
        QTest::newRow("401") << 401 << QByteArray(R"({"token": "x"})")
                             << u"Не удалось запустить AI Tutor (HTTP 401)"_qs;
        QTest::newRow("token of spaces") << 200 << QByteArray(R"({"token": "   "})") << missing;
        QTest::newRow("not JSON") << 200 << QByteArray("token=abc") << missing;
        QTest::newRow("no token") << 200 << QByteArray(R"({"session": "abc"})") << missing;
        QTest::newRow("token not a string") << 200 << QByteArray(R"({"token": 42})") << missing;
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
            loopTurnedMeanwhile = loopTurned.tryAcquire(1, 3000);
            return u"token-read-aside"_qs;
        };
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
            m_server->enqueue({200, R"({"token": "t"})"});
            TutorSessionService tutor(&m_session, address, provider);
            QVERIFY(awaited(tutor.createSession({})).value);
        }
        QVERIFY(readOn.load() != nullptr);
        QVERIFY(readOn.load() != QThread::currentThread());
        QVERIFY(loopTurnedMeanwhile);
        QCOMPARE(m_server->requests().first().headers.value("authorization"),
                 QByteArray("Bearer token-read-aside"));
    }

    void aStopDuringTheTokenReadSendsNothing()
    {
        QSemaphore answer;
        BackendSyncService sync(
            &m_session, [base = m_server->url()] { return std::optional(base); },
            [&answer]() -> std::optional<QString> {
                answer.tryAcquire(1, 3000);
                return u"token"_qs;
            });
        std::stop_source stop;
        QCoro::Task<Outcome<bool>> pending = captured(sync.sync({}, {}, stop.get_token()));
        stop.request_stop();
        answer.release();
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
    }

    void standBys()
    {
        // Every request of this process, to any address, goes through the test server
        // while this runs: a stand-by that sent anything anywhere would show here.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, m_server->url().port()));
        const auto noProxy = qScopeGuard([] { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); });
        NoOpBackendSyncService sync;
        QVERIFY(awaited(sync.sync({Card::fresh(u"a"_qs, u"а"_qs, QDateTime::currentDateTimeUtc())}, {}, {}))
                    .value);
        NoOpTutorSessionService tutor;
        QCOMPARE(awaited(tutor.createSession({})).errorAs<TutorSessionError>()->kind(),
                 TutorSessionError::Kind::invalidEndpoint);
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(BackendClientsTest)
#include "tst_backendclients.moc"
