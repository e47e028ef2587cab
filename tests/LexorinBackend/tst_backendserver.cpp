#include "AgentSessionRelay.h"
#include "AsyncTest.h"
#include "BackendApi.h"
#include "BackendHttpServer.h"
#include "BackendStorage.h"
#include "BackendTestSupport.h"
#include "DatabaseSession.h"
#include "RequestRateLimiter.h"
#include "TestHttpServer.h"
#include "TokenRegistry.h"
#include "backend/BackendSyncError.h"
#include "backend/BackendSyncService.h"
#include "backend/TutorSessionError.h"
#include "backend/TutorSessionService.h"
#include "store/DeckFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTest>

using namespace Qt::StringLiterals;
using BackendTest::DatabaseKind;
using BackendTest::RawAnswer;

Q_DECLARE_METATYPE(BackendTest::DatabaseKind)

namespace {

const QDateTime now = QDateTime::fromString(u"2025-03-01T08:15:00Z"_s, Qt::ISODate);

struct Options {
    AgentSettings agent;
    std::chrono::milliseconds agentTimeout = AgentSessionRelay::defaultTimeout;
    ConnectionGate::Limits gate;
    BackendApi::Limits api;
    std::optional<QSslConfiguration> tls;
    RequestRateLimiter::Clock clock = [] {
        return std::chrono::steady_clock::now();
    };
};

// The whole server in this process, on a free port of 127.0.0.1, over a scratch
// database: the same parts lexorin-backend serve puts together.
class Backend {
public:
    explicit Backend(DatabaseKind kind, Options options = {})
        : database(kind), storage(database.location()), relay(&network, options.agent, options.agentTimeout),
          rateLimiter(20, std::chrono::seconds(1), options.clock),
          api(storage, relay, rateLimiter, options.api), server(api, options.gate)
    {
        storage.open();
        port = server.start(QHostAddress::LocalHost, 0, options.tls);
        scheme = options.tls ? u"https"_s : u"http"_s;
    }

    QString addLearner(const QString& name)
    {
        DatabaseSession session(database.location());
        return TokenRegistry(session).addLearner(name, now);
    }

    void revokeLearner(const QString& name)
    {
        DatabaseSession session(database.location());
        TokenRegistry(session).revokeLearner(name, now);
    }

    QUrl url(const QString& path = u"/"_s) const
    {
        QUrl url;
        url.setScheme(scheme);
        url.setHost(u"127.0.0.1"_s);
        url.setPort(port);
        url.setPath(path);
        return url;
    }

    BackendTest::ScratchDatabase database;
    BackendStorage storage;
    QNetworkAccessManager network;
    AgentSessionRelay relay;
    RequestRateLimiter rateLimiter;
    BackendApi api;
    BackendHttpServer server;
    quint16 port = 0;
    QString scheme;
};

struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QMap<QByteArray, QByteArray> headers; // lower-case names

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// One request through Qt's HTTP client, as the application sends them.
Answer call(QNetworkAccessManager& network, const QByteArray& method, const QUrl& url,
            const QString& token = {}, const QByteArray& body = {})
{
    QNetworkRequest request(url);
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    }
    if (!body.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
    }
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.error = reply->error();
    for (const QNetworkReply::RawHeaderPair& header : reply->rawHeaderPairs()) {
        answer.headers.insert(header.first.toLower(), header.second);
    }
    reply->deleteLater();
    return answer;
}

QByteArray head(const QByteArray& method, const QByteArray& target, const QString& token = {},
                const QByteArray& more = {})
{
    QByteArray text = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty()) {
        text += "Authorization: Bearer " + token.toLatin1() + "\r\n";
    }
    return text + more + "\r\n";
}

QByteArray upload(const QString& token, const QByteArray& body)
{
    return head("PUT", "/api/v1/snapshot", token,
                "Content-Length: " + QByteArray::number(body.size()) + "\r\n") +
           body;
}

bool isJsonError(const QByteArray& body)
{
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    return object.size() == 1 && object.value(u"error"_s).isString() &&
           !object.value(u"error"_s).toString().isEmpty();
}

QByteArray signedUrlAnswer(const QString& url)
{
    return QJsonDocument(QJsonObject{{u"signed_url"_s, url}}).toJson(QJsonDocument::Compact);
}

} // namespace

// The server over real HTTP on 127.0.0.1: the API, what it refuses and how, the caps
// on what it reads, the tutor relay against a stand-in agent service, TLS, and the
// application's own clients talking to it.
class BackendServerTest : public QObject {
    Q_OBJECT

private slots:
    void eachDatabase_data();
    void healthNeedsNoToken();
    void healthSaysWhenTheDatabaseIsNot_data() { eachDatabase_data(); }
    void healthSaysWhenTheDatabaseIsNot();
    void aDroppedConnectionIsOpenedAgain();
    void storesAndServesSnapshots_data() { eachDatabase_data(); }
    void storesAndServesSnapshots();
    void theApplicationsClientsTalkToIt_data() { eachDatabase_data(); }
    void theApplicationsClientsTalkToIt();
    void refusesBadRequestsWithAStatusAndAJsonError_data();
    void refusesBadRequestsWithAStatusAndAJsonError();
    void answersAnOversizeBodyWithoutReadingIt();
    void takesABodyUpToTheLimit();
    void aRefusedUploaderStillReadsItsAnswer();
    void limitsEachLearnerToTwentyRequestsASecond();
    void aRevokedTokenIsRefusedAtOnce();
    void relaysTutorSessions();
    void tutorSessionFailures_data();
    void tutorSessionFailures();
    void boundsSlowAndExcessConnections();
    void oneLearnersUploadsLeaveRoomForOthers();
    void aLargeAnswerGoesOutAsTheClientReads();
    void answersOneRequestPerConnection();
    void survivesClientsThatLeaveEarly();
    void servesHttps();
    void keepsUploadsOfManyLearnersApart_data() { eachDatabase_data(); }
    void keepsUploadsOfManyLearnersApart();
};

void BackendServerTest::eachDatabase_data()
{
    QTest::addColumn<DatabaseKind>("kind");
    QTest::newRow("sqlite") << DatabaseKind::sqlite;
    QTest::newRow("postgresql") << DatabaseKind::postgresql;
}

void BackendServerTest::healthNeedsNoToken()
{
    Backend backend(DatabaseKind::sqlite);
    const Answer health = call(backend.network, "GET", backend.url(u"/health"_s));
    QCOMPARE(health.status, 200);
    QCOMPARE(health.json(), (QJsonObject{{u"status"_s, u"ok"_s}}));
    QCOMPARE(health.headers.value("content-type"), "application/json"_ba);
    QCOMPARE(health.headers.value("cache-control"), "no-store"_ba);
}

void BackendServerTest::healthSaysWhenTheDatabaseIsNot()
{
    QFETCH(DatabaseKind, kind);
    BACKEND_REQUIRE_DATABASE(kind);
    Backend backend(kind);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/health"_s)).status, 200);
    backend.database.execute(u"ALTER TABLE learners RENAME TO learners_away"_s);
    const Answer broken = call(backend.network, "GET", backend.url(u"/health"_s));
    QCOMPARE(broken.status, 503);
    QCOMPARE(broken.json().value(u"status"_s).toString(), u"unavailable"_s);
    QVERIFY(!broken.json().value(u"error"_s).toString().isEmpty());
    backend.database.execute(u"ALTER TABLE learners_away RENAME TO learners"_s);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/health"_s)).status, 200);
}

// PostgreSQL restarted, as the backend sees it: every connection it had is dropped. The
// first upload afterwards is stored, not answered with 503.
void BackendServerTest::aDroppedConnectionIsOpenedAgain()
{
    BACKEND_REQUIRE_DATABASE(DatabaseKind::postgresql);
    Backend backend(DatabaseKind::postgresql);
    const QString token = backend.addLearner(u"alice"_s);
    const QUrl snapshot = backend.url(u"/api/v1/snapshot"_s);
    QCOMPARE(call(backend.network, "PUT", snapshot, token, BackendTest::snapshot(2)).status, 204);
    QCOMPARE(call(backend.network, "GET", snapshot, token).status, 200);
    backend.database.execute(u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                             "WHERE datname = current_database() AND pid <> pg_backend_pid()"_s);
    QTest::qWait(2500); // the connections are idle long enough to be checked before use
    QCOMPARE(call(backend.network, "PUT", snapshot, token, BackendTest::snapshot(3)).status, 204);
    const Answer current = call(backend.network, "GET", snapshot, token);
    QCOMPARE(current.status, 200);
    QCOMPARE(current.body, BackendTest::snapshot(3));
}

void BackendServerTest::storesAndServesSnapshots()
{
    QFETCH(DatabaseKind, kind);
    BACKEND_REQUIRE_DATABASE(kind);
    Backend backend(kind);
    const QString token = backend.addLearner(u"alice"_s);

    const Answer none = call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token);
    QCOMPARE(none.status, 404);
    QCOMPARE(none.json().value(u"error"_s).toString(), u"no snapshot is stored yet"_s);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), token).json(),
             (QJsonObject{{u"versions"_s, QJsonArray()}}));

    const QByteArray first = BackendTest::snapshot(2);
    const QByteArray second = BackendTest::snapshot(3);
    const Answer stored = call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), token, first);
    QCOMPARE(stored.status, 204);
    QVERIFY(stored.body.isEmpty());
    QCOMPARE(call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), token, second).status, 204);
    QCOMPARE(call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), token, second).status, 204);

    const Answer current = call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token);
    QCOMPARE(current.status, 200);
    QCOMPARE(current.body, second);
    QCOMPARE(current.headers.value("content-type"), "application/json"_ba);

    const QJsonArray versions = call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), token)
                                    .json()
                                    .value(u"versions"_s)
                                    .toArray();
    QCOMPARE(versions.size(), 2); // the repeated upload changed nothing
    QCOMPARE(versions[0].toObject().value(u"version"_s).toInt(), 2);
    QCOMPARE(versions[0].toObject().value(u"cardCount"_s).toInt(), 3);
    QCOMPARE(versions[0].toObject().value(u"eventCount"_s).toInt(), 3);
    QCOMPARE(versions[1].toObject().value(u"version"_s).toInt(), 1);
    const QDateTime storedAt =
        QDateTime::fromString(versions[1].toObject().value(u"storedAt"_s).toString(), Qt::ISODate);
    QVERIFY(qAbs(storedAt.secsTo(QDateTime::currentDateTimeUtc())) < 120);

    QUrl oldOne = backend.url(u"/api/v1/snapshot"_s);
    oldOne.setQuery(u"version=1"_s);
    QCOMPARE(call(backend.network, "GET", oldOne, token).body, first);
    oldOne.setQuery(u"version=3"_s);
    const Answer missing = call(backend.network, "GET", oldOne, token);
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.json().value(u"error"_s).toString(), u"version 3 is not kept"_s);
    for (const QString& bad : {u"version=0"_s, u"version=-1"_s, u"version=x"_s, u"version=1&version=2"_s,
                               u"version="_s, u"version=99999999999999999999"_s}) {
        oldOne.setQuery(bad);
        const Answer refused = call(backend.network, "GET", oldOne, token);
        QCOMPARE(refused.status, 400);
        QVERIFY(isJsonError(refused.body));
    }
}

void BackendServerTest::theApplicationsClientsTalkToIt()
{
    QFETCH(DatabaseKind, kind);
    BACKEND_REQUIRE_DATABASE(kind);
    TestHttpServer agent;
    agent.enqueue(
        {.status = 200, .body = signedUrlAnswer(u"wss://agents.example/v1/convai/conversation?sig=1"_s)});
    Options options;
    options.agent = {agent.url(), u"agent-1"_s, u"server-key"_s};
    Backend backend(kind, options);
    const QString token = backend.addLearner(u"alice"_s);
    const QUrl base = backend.url();

    Card card = Card::fresh(u"apple"_s, u"яблоко"_s, now);
    const ActivityEvent saved = ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt);
    BackendSyncService sync(
        &backend.network, [base] { return std::optional(base); },
        [token] { return std::optional(u"  "_s + token + u"\n"_s); });
    const Outcome<bool> uploaded = awaited(sync.sync({card}, {saved}, {}));
    QVERIFY2(!uploaded.error, uploaded.error ? uploaded.errorAs<LexorinError>()->what() : "");

    const Answer current = call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token);
    QCOMPARE(current.body, encodeSnapshot({card}, {saved}));
    const std::optional<DeckFile> deck = decodeDeckFile("{\"version\":4," + current.body.mid(1));
    QVERIFY(deck);
    QCOMPARE(deck->cards, QList<Card>{card});
    QCOMPARE(deck->activity, QList<ActivityEvent>{saved});

    BackendSyncService stranger(
        &backend.network, [base] { return std::optional(base); },
        [] { return std::optional(TokenRegistry::newToken()); });
    const Outcome<bool> refused = awaited(stranger.sync({card}, {saved}, {}));
    QCOMPARE(refused.errorAs<BackendSyncError>()->kind(), BackendSyncError::Kind::rejected);
    QCOMPARE(refused.errorAs<BackendSyncError>()->description(),
             u"Backend отклонил синхронизацию (HTTP 401)"_s);

    TutorSessionService tutor(
        &backend.network, [base] { return std::optional(base); }, [token] { return std::optional(token); });
    const Outcome<QString> session = awaited(tutor.createSession({}));
    QCOMPARE(session.value, std::optional(u"wss://agents.example/v1/convai/conversation?sig=1"_s));
    QCOMPARE(agent.requests().size(), 1);
    QCOMPARE(agent.requests()[0].method, "GET"_ba);
    QCOMPARE(agent.requests()[0].target, "/v1/convai/conversation/get-signed-url?agent_id=agent-1"_ba);
    QCOMPARE(agent.requests()[0].headers.value("xi-api-key"), "server-key"_ba);
    QVERIFY(!agent.requests()[0].headers.contains("authorization")); // the learner's token stays here

    TutorSessionService noToken(
        &backend.network, [base] { return std::optional(base); }, [] { return std::optional<QString>(); });
    const Outcome<QString> unauthorised = awaited(noToken.createSession({}));
    QCOMPARE(unauthorised.errorAs<TutorSessionError>()->description(),
             u"Не удалось запустить AI Tutor (HTTP 401)"_s);
    QCOMPARE(agent.requests().size(), 1);
}

void BackendServerTest::refusesBadRequestsWithAStatusAndAJsonError_data()
{
    QTest::addColumn<QByteArray>("request"); // "TOKEN" stands for a valid token
    QTest::addColumn<int>("status");

    const QByteArray token = "TOKEN";
    auto put = [](const QByteArray& body) {
        return "PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    };
    QTest::newRow("malformed JSON") << put("{\"cards\":[") << 400;
    QTest::newRow("not JSON at all") << put("hello") << 400;
    QTest::newRow("empty body") << put("") << 400;
    QTest::newRow("wrong shape") << put("[]") << 422;
    QTest::newRow("cards of the wrong type") << put("{\"cards\":\"none\",\"activity\":[]}") << 422;
    QTest::newRow("a card breaking the rules") << put("{\"cards\":[{\"id\":\"x\"}],\"activity\":[]}") << 422;
    QTest::newRow("an unknown event kind")
        << put(BackendTest::snapshot(1).replace("\"saved\"", "\"deleted\"")) << 422;
    QTest::newRow("oversize") << "PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"
                                 "Content-Length: 67108865\r\n\r\n"_ba
                              << 413;
    QTest::newRow("chunked") << "PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n"_ba
                             << 411;
    QTest::newRow("a body on a read") << "GET /api/v1/snapshots HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"
                                         "Content-Length: 70000\r\n\r\n"_ba
                                      << 413;
    // A small body on a request that takes none, without a token: refused from the head.
    QTest::newRow("a body on the health check")
        << "GET /health HTTP/1.1\r\nContent-Length: 65536\r\n\r\nx"_ba << 413;
    QTest::newRow("a small body on a read")
        << "GET /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"
           "Content-Length: 10\r\n\r\n0123456789"_ba
        << 413;
    QTest::newRow("unknown path") << "GET /api/v1/decks HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n"_ba
                                  << 404;
    QTest::newRow("unknown method")
        << "DELETE /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n\r\n"_ba << 405;
    QTest::newRow("no token") << "PUT /api/v1/snapshot HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"_ba << 401;
    QTest::newRow("unknown token") << "PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer lxb_" +
                                          QByteArray(43, 'A') + "\r\nContent-Length: 2\r\n\r\n{}"
                                   << 401;
    QTest::newRow("another scheme")
        << "GET /api/v1/snapshots HTTP/1.1\r\nAuthorization: Basic TOKEN\r\n\r\n"_ba << 401;
    QTest::newRow("two tokens") << "GET /api/v1/snapshots HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"
                                   "Authorization: Bearer TOKEN\r\n\r\n"_ba
                                << 401;
    QTest::newRow("garbage") << "\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n"_ba << 400;
    QTest::newRow("two lengths") << "PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"
                                    "Content-Length: 2\r\nContent-Length: 20\r\n\r\n{}"_ba
                                 << 400;
    QTest::newRow("huge head") << "GET /health HTTP/1.1\r\nX-Filler: " + QByteArray(20000, 'x') + "\r\n\r\n"
                               << 431;
    QByteArray manyFields = "GET /api/v1/snapshots HTTP/1.1\r\nAuthorization: Bearer TOKEN\r\n"_ba;
    for (int field = 0; field < 120; ++field) {
        manyFields += "X-Field-" + QByteArray::number(field) + ": x\r\n";
    }
    QTest::newRow("too many header fields") << manyFields + "\r\n" << 431;
    Q_UNUSED(token);
}

void BackendServerTest::refusesBadRequestsWithAStatusAndAJsonError()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    Backend backend(DatabaseKind::sqlite);
    const QString token = backend.addLearner(u"alice"_s);
    const QByteArray before = BackendTest::snapshot(2);
    QCOMPARE(call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), token, before).status, 204);

    const RawAnswer answer =
        BackendTest::exchange(backend.port, QByteArray(request).replace("TOKEN", token.toLatin1()));
    QCOMPARE(answer.status, status);
    QVERIFY2(isJsonError(answer.body), answer.raw.constData());
    QCOMPARE(answer.headers.value("content-type"), "application/json"_ba);
    QCOMPARE(answer.headers.value("connection"), "close"_ba);
    QVERIFY(answer.closedByServer);
    if (status == 401) {
        QVERIFY(answer.headers.value("www-authenticate").startsWith("Bearer"));
    }
    if (status == 405) {
        QCOMPARE(answer.headers.value("allow"), "GET, PUT"_ba);
    }

    // Nothing stored changed, and the server still answers.
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token).body, before);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), token)
                 .json()
                 .value(u"versions"_s)
                 .toArray()
                 .size(),
             1);
}

void BackendServerTest::answersAnOversizeBodyWithoutReadingIt()
{
    Backend backend(DatabaseKind::sqlite);
    const QString token = backend.addLearner(u"alice"_s);
    // The head alone: the 64 MiB and one byte never come, and the answer comes anyway.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, backend.port);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(head("PUT", "/api/v1/snapshot", token, "Content-Length: 67108865\r\n"));
    // (The server runs in this thread: wait in its event loop, never in a blocking call.)
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 5000);
    const RawAnswer answer = BackendTest::parseAnswer(socket.readAll());
    QCOMPARE(answer.status, 413);
    QCOMPARE(answer.body, "{\"error\":\"the body is larger than 67108864 bytes; nothing was read\"}"_ba);

    // Exactly 64 MiB is taken: with "Expect: 100-continue" the server asks for the body.
    QTcpSocket allowed;
    allowed.connectToHost(QHostAddress::LocalHost, backend.port);
    QVERIFY(allowed.waitForConnected(5000));
    allowed.write(
        head("PUT", "/api/v1/snapshot", token, "Content-Length: 67108864\r\nExpect: 100-continue\r\n"));
    QVERIFY(QTest::qWaitFor([&] { return allowed.bytesAvailable() > 0; }, 5000));
    QCOMPARE(allowed.readAll(), "HTTP/1.1 100 Continue\r\n\r\n"_ba);
    // No answer while the body is still owed.
    QTest::qWait(300);
    QCOMPARE(allowed.bytesAvailable(), 0);
}

void BackendServerTest::takesABodyUpToTheLimit()
{
    Options options;
    options.api.maxSnapshotBytes = 4000;
    Backend backend(DatabaseKind::sqlite, options);
    const QString token = backend.addLearner(u"alice"_s);
    QByteArray snapshot = BackendTest::snapshot(3);
    QVERIFY(snapshot.size() < 4000);
    snapshot.append(QByteArray(4000 - snapshot.size(), ' ')); // white space after JSON is still JSON

    QCOMPARE(BackendTest::exchange(backend.port, upload(token, snapshot)).status, 204);
    QCOMPARE(BackendTest::exchange(backend.port, upload(token, snapshot + ' ')).status, 413);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token).body, snapshot);
}

void BackendServerTest::aRefusedUploaderStillReadsItsAnswer()
{
    Backend backend(DatabaseKind::sqlite);
    // Qt's client sends its whole body at once, whatever the answer; it still gets to
    // read the 401 (the server discards a little of the body before closing).
    QByteArray body = BackendTest::snapshot(2000);
    QVERIFY(body.size() > 500 * 1000);
    const Answer answer =
        call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), TokenRegistry::newToken(), body);
    QCOMPARE(answer.status, 401);
    QVERIFY(isJsonError(answer.body));
}

void BackendServerTest::limitsEachLearnerToTwentyRequestsASecond()
{
    // A clock that stands still: every request falls into the same second.
    auto instant = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    Options options;
    options.clock = [instant] {
        return *instant;
    };
    Backend backend(DatabaseKind::sqlite, options);
    const QString alice = backend.addLearner(u"alice"_s);
    const QString bob = backend.addLearner(u"bob"_s);
    for (int index = 0; index < 20; ++index) {
        QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), alice).status, 200);
    }
    const Answer tooMany = call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), alice);
    QCOMPARE(tooMany.status, 429);
    QVERIFY(isJsonError(tooMany.body));
    QCOMPARE(tooMany.headers.value("retry-after"), "1"_ba);
    QCOMPARE(call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), alice, BackendTest::snapshot(1))
                 .status,
             429);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), bob).status, 200);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/health"_s)).status, 200);
    *instant += std::chrono::seconds(1);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), alice).status, 200);
}

void BackendServerTest::aRevokedTokenIsRefusedAtOnce()
{
    Backend backend(DatabaseKind::sqlite);
    const QString token = backend.addLearner(u"alice"_s);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), token).status, 200);
    backend.revokeLearner(u"alice"_s);
    const Answer refused = call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), token);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.json().value(u"error"_s).toString(), u"the token is unknown or revoked"_s);
}

void BackendServerTest::relaysTutorSessions()
{
    TestHttpServer agent;
    agent.enqueue(
        {.status = 200, .body = signedUrlAnswer(u"wss://a.example/c?agent_id=x&conversation_signature=s"_s)});
    Options options;
    options.agent = {agent.url(u"/base/"_s), u"agent 7"_s, u" key-1 "_s};
    Backend backend(DatabaseKind::sqlite, options);
    const QString token = backend.addLearner(u"alice"_s);
    const Answer session = call(backend.network, "POST", backend.url(u"/api/v1/tutor/session"_s), token);
    QCOMPARE(session.status, 200);
    QCOMPARE(session.json(),
             (QJsonObject{{u"token"_s, u"wss://a.example/c?agent_id=x&conversation_signature=s"_s}}));
    QCOMPARE(agent.requests()[0].target, "/base/v1/convai/conversation/get-signed-url?agent_id=agent%207"_ba);
    QCOMPARE(agent.requests()[0].headers.value("xi-api-key"), "key-1"_ba);
}

void BackendServerTest::tutorSessionFailures_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("status");
    QTest::newRow("no agent configured") << u"none"_s << 503;
    QTest::newRow("the service refuses") << u"refuses"_s << 502;
    QTest::newRow("no signed URL") << u"empty"_s << 502;
    QTest::newRow("not a WebSocket address") << u"https"_s << 502;
    QTest::newRow("plain WebSocket to another machine") << u"ws"_s << 502;
    QTest::newRow("not JSON") << u"text"_s << 502;
    QTest::newRow("no answer in time") << u"silent"_s << 504;
    QTest::newRow("nobody listening") << u"closed"_s << 502;
}

void BackendServerTest::tutorSessionFailures()
{
    QFETCH(QString, scenario);
    QFETCH(int, status);
    TestHttpServer agent;
    Options options;
    options.agentTimeout = std::chrono::milliseconds(500);
    options.agent = {agent.url(), u"agent-1"_s, u"key"_s};
    if (scenario == u"none") {
        options.agent.apiKey.clear();
    } else if (scenario == u"refuses") {
        agent.enqueue({.status = 401, .body = "{\"detail\":\"invalid key\"}"});
    } else if (scenario == u"empty") {
        agent.enqueue({.status = 200, .body = "{\"signed_url\":\"  \"}"});
    } else if (scenario == u"https") {
        agent.enqueue({.status = 200, .body = signedUrlAnswer(u"https://a.example/c"_s)});
    } else if (scenario == u"ws") {
        agent.enqueue({.status = 200, .body = signedUrlAnswer(u"ws://a.example/c"_s)});
    } else if (scenario == u"text") {
        agent.enqueue({.status = 200, .body = "wss://a.example/c"});
    } else if (scenario == u"silent") {
        agent.enqueue({.never = true});
    } else if (scenario == u"closed") {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        options.agent.apiBase = QUrl(u"http://127.0.0.1:%1/"_s.arg(probe.serverPort()));
    }
    Backend backend(DatabaseKind::sqlite, options);
    const QString token = backend.addLearner(u"alice"_s);
    const Answer answer = call(backend.network, "POST", backend.url(u"/api/v1/tutor/session"_s), token);
    QCOMPARE(answer.status, status);
    QVERIFY(isJsonError(answer.body));
    QVERIFY(!answer.body.contains("key")); // the server's key is never shown
}

// A learner whose uploads are slow to arrive holds at most a share of the bytes in flight:
// their next upload is turned away, another learner's is stored.
void BackendServerTest::oneLearnersUploadsLeaveRoomForOthers()
{
    Options options;
    options.gate.maxBodyBytesInFlight = 1024 * 1024;
    options.gate.maxBodyBytesInFlightPerLearner = 400 * 1024;
    Backend backend(DatabaseKind::sqlite, options);
    const QString alice = backend.addLearner(u"alice"_s);
    const QString bob = backend.addLearner(u"bob"_s);
    const QUrl snapshot = backend.url(u"/api/v1/snapshot"_s);

    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, backend.port);
    QVERIFY(slow.waitForConnected(5000));
    slow.write("PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer " + alice.toLatin1() +
               "\r\nContent-Length: 300000\r\n\r\n{\"cards\":[");
    QTRY_COMPARE(backend.server.gate()->openConnections(), 1);
    QTest::qWait(100); // admitted: its body is under way

    const RawAnswer second =
        BackendTest::exchange(backend.port, "PUT /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer " +
                                                alice.toLatin1() + "\r\nContent-Length: 200000\r\n\r\n");
    QCOMPARE(second.status, 503);
    QVERIFY(second.body.contains("your other uploads"));
    QCOMPARE(call(backend.network, "PUT", snapshot, bob, BackendTest::snapshot(2)).status, 204);

    slow.abort();
    QTRY_COMPARE(backend.server.gate()->openConnections(), 0);
    QCOMPARE(call(backend.network, "PUT", snapshot, alice, BackendTest::snapshot(2)).status, 204);
}

// A large snapshot reaches a reading client whole; a client that asks for it and reads
// nothing is cut off once it has taken nothing for the stall time (its answer is not
// kept whole in the socket's buffer meanwhile).
void BackendServerTest::aLargeAnswerGoesOutAsTheClientReads()
{
    Options options;
    options.gate.answerStallTimeout = std::chrono::milliseconds(1000);
    Backend backend(DatabaseKind::sqlite, options);
    const QString token = backend.addLearner(u"alice"_s);
    const QUrl snapshot = backend.url(u"/api/v1/snapshot"_s);
    const QByteArray large = BackendTest::snapshot(60000);
    QVERIFY(large.size() > 12 * 1024 * 1024); // more than the system's socket buffers hold
    QCOMPARE(call(backend.network, "PUT", snapshot, token, large).status, 204);
    const Answer read = call(backend.network, "GET", snapshot, token);
    QCOMPARE(read.status, 200);
    QCOMPARE(read.headers.value("content-length"), QByteArray::number(large.size()));
    QVERIFY(read.body == large);

    QTcpSocket stalled;
    stalled.setReadBufferSize(4096); // takes a little, then nothing more
    stalled.connectToHost(QHostAddress::LocalHost, backend.port);
    QVERIFY(stalled.waitForConnected(5000));
    stalled.write("GET /api/v1/snapshot HTTP/1.1\r\nAuthorization: Bearer " + token.toLatin1() + "\r\n\r\n");
    QTRY_VERIFY(stalled.bytesAvailable() > 0);
    // The server lets go of it (the client, reading nothing, does not even notice).
    QTRY_COMPARE_WITH_TIMEOUT(backend.server.gate()->openConnections(), 0, 15000);
}

void BackendServerTest::boundsSlowAndExcessConnections()
{
    Options options;
    options.gate.headTimeout = std::chrono::milliseconds(300);
    options.gate.maxConnections = 2;
    Backend backend(DatabaseKind::sqlite, options);

    // A head that never finishes gets 408 once its time is up.
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, backend.port);
    QVERIFY(slow.waitForConnected(5000));
    slow.write("GET /health HTTP/1.1\r\nHost: a\r\n");
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, backend.port);
    QVERIFY(idle.waitForConnected(5000));
    QTest::qWait(50);
    // A third connection while two are open is turned away.
    const RawAnswer excess = BackendTest::exchange(backend.port, "GET /health HTTP/1.1\r\n\r\n");
    QCOMPARE(excess.status, 503);
    QVERIFY(isJsonError(excess.body));

    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::UnconnectedState, 5000);
    const RawAnswer timedOut = BackendTest::parseAnswer(slow.readAll());
    QCOMPARE(timedOut.status, 408);
    QVERIFY(isJsonError(timedOut.body));
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(BackendTest::parseAnswer(idle.readAll()).status, 408);
    QTRY_COMPARE(backend.server.gate()->openConnections(), 0);
    QCOMPARE(BackendTest::exchange(backend.port, "GET /health HTTP/1.1\r\n\r\n").status, 200);
}

void BackendServerTest::answersOneRequestPerConnection()
{
    Backend backend(DatabaseKind::sqlite);
    const QString token = backend.addLearner(u"alice"_s);
    // A second request behind the first on the same connection is never parsed, so it
    // cannot slip past the checks of the gate.
    const RawAnswer answer =
        BackendTest::exchange(backend.port, head("GET", "/health") + upload(token, BackendTest::snapshot(1)));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.raw.count("HTTP/1.1"), 1);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token).status, 404);
}

void BackendServerTest::survivesClientsThatLeaveEarly()
{
    Backend backend(DatabaseKind::sqlite);
    const QString token = backend.addLearner(u"alice"_s);
    const QByteArray body = BackendTest::snapshot(500);
    for (int cut : {10, 100, int(body.size() / 2), int(body.size() + 200)}) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, backend.port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(upload(token, body).left(cut));
        QVERIFY(socket.waitForBytesWritten(5000));
        socket.abort();
        QTest::qWait(20);
    }
    QTRY_COMPARE(backend.server.gate()->openConnections(), 0);
    // Either the whole upload was stored or none of it; the server still answers.
    const Answer current = call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token);
    QVERIFY(current.status == 404 || current.body == body);
    QCOMPARE(call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), token, BackendTest::snapshot(1))
                 .status,
             204);
}

void BackendServerTest::servesHttps()
{
    QTemporaryDir folder;
    const QString certificateFile = folder.filePath(u"cert.pem"_s);
    const QString keyFile = folder.filePath(u"key.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s,
                                 u"2"_s, u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s,
                                 u"subjectAltName=IP:127.0.0.1,DNS:localhost"_s, u"-keyout"_s, keyFile,
                                 u"-out"_s, certificateFile});
    QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
             openssl.readAllStandardError().constData());
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificateFile);
    QCOMPARE(certificates.size(), 1);
    QFile key(keyFile);
    QVERIFY(key.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    // The client trusts the certificate the way it trusts the system's authorities.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration original = trusting;
    trusting.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const auto restore = qScopeGuard([original] { QSslConfiguration::setDefaultConfiguration(original); });

    Options options;
    options.tls = tls;
    Backend backend(DatabaseKind::sqlite, options);
    const QString token = backend.addLearner(u"alice"_s);
    const QUrl base = backend.url();
    QCOMPARE(base.scheme(), u"https"_s);
    Card card = Card::fresh(u"pear"_s, u"груша"_s, now);
    BackendSyncService sync(
        &backend.network, [base] { return std::optional(base); }, [token] { return std::optional(token); });
    const Outcome<bool> uploaded = awaited(sync.sync({card}, {}, {}));
    QVERIFY(!uploaded.error);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token).body,
             encodeSnapshot({card}, {}));

    // A body much larger than a read buffer passes the encryption whole.
    const QByteArray large = BackendTest::snapshot(3000);
    QVERIFY(large.size() > 1000 * 1000);
    QCOMPARE(call(backend.network, "PUT", backend.url(u"/api/v1/snapshot"_s), token, large).status, 204);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), token).body, large);

    // Plain HTTP to the TLS port gets nowhere, and the server goes on.
    const RawAnswer plain = BackendTest::exchange(backend.port, "GET /health HTTP/1.1\r\n\r\n", 3000);
    QCOMPARE(plain.status, 0);
    QVERIFY(plain.closedByServer);
    QTRY_COMPARE(backend.server.gate()->openConnections(), 0);
    QCOMPARE(call(backend.network, "GET", backend.url(u"/health"_s)).status, 200);
}

void BackendServerTest::keepsUploadsOfManyLearnersApart()
{
    QFETCH(DatabaseKind, kind);
    BACKEND_REQUIRE_DATABASE(kind);
    Backend backend(kind);
    constexpr int learners = 6;
    constexpr int uploads = 5;
    QList<QString> tokens;
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int learner = 0; learner < learners; ++learner) {
        tokens.append(backend.addLearner(u"learner%1"_s.arg(learner)));
        clients.push_back(std::make_unique<QNetworkAccessManager>());
    }
    // All learners upload at once, each on a client of its own; one learner's uploads
    // follow each other, as the application's do.
    for (int round = 0; round < uploads; ++round) {
        QList<QNetworkReply*> replies;
        for (int learner = 0; learner < learners; ++learner) {
            QNetworkRequest request(backend.url(u"/api/v1/snapshot"_s));
            request.setRawHeader("Authorization", "Bearer " + tokens[learner].toLatin1());
            request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
            replies.append(clients[learner]->put(
                request, BackendTest::snapshot(round + 1, u"learner%1"_s.arg(learner))));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                return std::all_of(replies.cbegin(), replies.cend(),
                                   [](QNetworkReply* r) { return r->isFinished(); });
            },
            60000));
        for (QNetworkReply* reply : replies) {
            QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
            reply->deleteLater();
        }
    }
    for (int learner = 0; learner < learners; ++learner) {
        const Answer current =
            call(backend.network, "GET", backend.url(u"/api/v1/snapshot"_s), tokens[learner]);
        QCOMPARE(current.body, BackendTest::snapshot(uploads, u"learner%1"_s.arg(learner)));
        QCOMPARE(call(backend.network, "GET", backend.url(u"/api/v1/snapshots"_s), tokens[learner])
                     .json()
                     .value(u"versions"_s)
                     .toArray()
                     .size(),
                 uploads);
    }
}

QTEST_GUILESS_MAIN(BackendServerTest)
#include "tst_backendserver.moc"
