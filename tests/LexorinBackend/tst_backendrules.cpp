#include "ApiResponse.h"
#include "BackendApi.h"
#include "BackendCommandLine.h"
#include "BackendError.h"
#include "BackendTestSupport.h"
#include "DatabaseLocation.h"
#include "RefusalLog.h"
#include "RequestRateLimiter.h"
#include "SnapshotValidator.h"
#include "TokenRegistry.h"

#include <QCryptographicHash>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SnapshotCheck::Problem)
Q_DECLARE_METATYPE(DatabaseLocation::Driver)

// The backend's pure rules, case by case: the rate limit, the snapshot check, the
// database and listen addresses, the route table, tokens and the answer's form.
class BackendRulesTest : public QObject {
    Q_OBJECT

private slots:
    void rateLimitIsASlidingWindowPerCaller()
    {
        auto now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
        RequestRateLimiter limiter(20, std::chrono::seconds(1), [&] { return now; });
        for (int index = 0; index < 20; ++index) {
            QVERIFY2(limiter.admit(1), qPrintable(QString::number(index)));
            now += std::chrono::milliseconds(10);
        }
        QVERIFY(!limiter.admit(1)); // the 21st within a second
        QVERIFY(limiter.admit(2));  // another caller is not affected
        QCOMPARE(limiter.retryAfter(1),
                 std::chrono::milliseconds(800)); // the first of the 20 leaves the window then
        now += std::chrono::milliseconds(799);
        QVERIFY(!limiter.admit(1));
        now += std::chrono::milliseconds(1);
        QVERIFY(limiter.admit(1));  // exactly a second after the first
        QVERIFY(!limiter.admit(1)); // refused ones do not count, but the window is full again
        now += std::chrono::seconds(5);
        QCOMPARE(limiter.retryAfter(1), std::chrono::milliseconds(0));
        QVERIFY(limiter.admit(1));
    }

    void snapshotsAreCheckedWithTheDeckRules_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<SnapshotCheck::Problem>("problem");
        QTest::addColumn<qint64>("cards");
        QTest::addColumn<qint64>("events");

        using P = SnapshotCheck::Problem;
        const QByteArray card =
            R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","english":"apple","russian":"яблоко",)"
            R"("createdAt":"2025-03-01T08:15:00Z","updatedAt":"2025-03-01T08:15:00Z",)"
            R"("nextReviewAt":"2025-03-01T08:15:00Z","intervalDays":0,"repetitions":0,"easeFactor":2.5})";
        const QByteArray event = R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7",)"
                                 R"("cardID":"0F8FAD5B-D9CB-469F-A165-70867728950E","kind":"saved",)"
                                 R"("occurredAt":"2025-03-01T08:15:00Z"})";
        auto withCard = [&](const QByteArray& from, const QByteArray& to) {
            QByteArray changed = card;
            changed.replace(from, to);
            return R"({"cards":[)" + changed + R"(],"activity":[]})";
        };

        QTest::newRow("empty deck") << R"({"cards":[],"activity":[]})"_ba << P::none << 0LL << 0LL;
        QTest::newRow("one card and event")
            << (R"({"activity":[)" + event + R"(],"cards":[)" + card + "]}") << P::none << 1LL << 1LL;
        QTest::newRow("spaces around")
            << " \n{ \"cards\" : [ ] , \"activity\" : [ ] }\n "_ba << P::none << 0LL << 0LL;
        QTest::newRow("lower-case identity") << withCard("0F8FAD5B", "0f8fad5b") << P::none << 1LL << 0LL;
        QTest::newRow("unknown member kept")
            << R"({"cards":[],"activity":[],"extra":1})"_ba << P::none << 0LL << 0LL;
        QTest::newRow("a generated deck") << BackendTest::snapshot(3) << P::none << 3LL << 3LL;

        QTest::newRow("empty body") << ""_ba << P::notJson << 0LL << 0LL;
        QTest::newRow("cut short") << R"({"cards":[],"activity":[)"_ba << P::notJson << 0LL << 0LL;
        QTest::newRow("trailing text") << R"({"cards":[],"activity":[]} x)"_ba << P::notJson << 0LL << 0LL;
        QTest::newRow("not JSON") << "cards=1"_ba << P::notJson << 0LL << 0LL;

        QTest::newRow("an array") << R"([])"_ba << P::notSnapshot << 0LL << 0LL;
        QTest::newRow("a deck file's old form") << ("[" + card + "]") << P::notSnapshot << 0LL << 0LL;
        QTest::newRow("empty object") << R"({})"_ba << P::notSnapshot << 0LL << 0LL;
        QTest::newRow("no activity") << R"({"cards":[]})"_ba << P::notSnapshot << 0LL << 0LL;
        QTest::newRow("cards not an array")
            << R"({"cards":{},"activity":[]})"_ba << P::notSnapshot << 0LL << 0LL;
        QTest::newRow("a number") << "42"_ba << P::notSnapshot << 0LL << 0LL;

        QTest::newRow("card without russian")
            << withCard(R"("russian":"яблоко",)", "") << P::breaksRecordRules << 0LL << 0LL;
        QTest::newRow("fractional seconds")
            << withCard("08:15:00Z\",\"updatedAt", "08:15:00.5Z\",\"updatedAt") << P::breaksRecordRules << 0LL
            << 0LL;
        QTest::newRow("bad identity")
            << withCard("0F8FAD5B-D9CB", "0F8FAD5B_D9CB") << P::breaksRecordRules << 0LL << 0LL;
        QTest::newRow("count as text")
            << withCard(R"("intervalDays":0)", R"("intervalDays":"0")") << P::breaksRecordRules << 0LL << 0LL;
        QTest::newRow("unknown event kind")
            << (R"({"cards":[],"activity":[)" + QByteArray(event).replace("saved", "deleted") + "]}")
            << P::breaksRecordRules << 0LL << 0LL;
        QTest::newRow("card is a number")
            << R"({"cards":[1],"activity":[]})"_ba << P::breaksRecordRules << 0LL << 0LL;
    }

    void snapshotsAreCheckedWithTheDeckRules()
    {
        QFETCH(QByteArray, body);
        QFETCH(SnapshotCheck::Problem, problem);
        QFETCH(qint64, cards);
        QFETCH(qint64, events);
        const SnapshotCheck check = SnapshotCheck::of(body);
        QCOMPARE(check.problem, problem);
        QCOMPARE(check.counts, (SnapshotCounts{cards, events}));
        QCOMPARE(check.message().isEmpty(), problem == SnapshotCheck::Problem::none);
    }

    void databaseLocations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<DatabaseLocation::Driver>("driver");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("options");

        using D = DatabaseLocation::Driver;
        QTest::newRow("default") << QString() << D::sqlite << DatabaseLocation::defaultSqliteFile()
                                 << QString() << -1 << QString() << QString()
                                 << u"QSQLITE_BUSY_TIMEOUT=10000"_s;
        QTest::newRow("file") << u"/srv/lexorin/data.sqlite"_s << D::sqlite << u"/srv/lexorin/data.sqlite"_s
                              << QString() << -1 << QString() << QString() << u"QSQLITE_BUSY_TIMEOUT=10000"_s;
        QTest::newRow("sqlite url") << u"sqlite:///srv/a.sqlite"_s << D::sqlite << u"/srv/a.sqlite"_s
                                    << QString() << -1 << QString() << QString()
                                    << u"QSQLITE_BUSY_TIMEOUT=10000"_s;
        QTest::newRow("postgresql") << u"postgresql://lex:p%40ss@db.example:6543/lexorin?sslmode=require"_s
                                    << D::postgresql << QString() << u"db.example"_s << 6543 << u"lexorin"_s
                                    << u"lex"_s << u"connect_timeout=10;sslmode=require"_s;
        QTest::newRow("socket folder")
            << u"postgres:///backend?host=/run/postgresql&user=me&connect_timeout=3"_s << D::postgresql
            << QString() << u"/run/postgresql"_s << -1 << u"backend"_s << u"me"_s << u"connect_timeout=3"_s;
    }

    void databaseLocations()
    {
        QFETCH(QString, text);
        QFETCH(DatabaseLocation::Driver, driver);
        QFETCH(QString, file);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, options);
        const DatabaseLocation location = DatabaseLocation::parse(text);
        QCOMPARE(location.driver, driver);
        QCOMPARE(location.sqliteFile, file);
        QCOMPARE(location.host, host);
        QCOMPARE(location.port, port);
        QCOMPARE(location.databaseName, database);
        QCOMPARE(location.userName, user);
        QCOMPARE(location.qtConnectOptions(), options);
        QVERIFY(!location.describe().contains(u"p@ss"_s));
    }

    void unusableDatabaseLocations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("other scheme") << u"mysql://db/lexorin"_s;
        QTest::newRow("empty sqlite") << u"sqlite:"_s;
        QTest::newRow("port out of range") << u"postgresql://db:70000/x"_s;
        QTest::newRow("injected option") << u"postgresql://db/x?sslmode=require%20host=evil"_s;
        QTest::newRow("odd keyword") << u"postgresql://db/x?Bad-Key=1"_s;
        QTest::newRow("nested name") << u"postgresql://db/x/y"_s;
    }

    void unusableDatabaseLocations()
    {
        QFETCH(QString, text);
        try {
            DatabaseLocation::parse(text);
            QFAIL("accepted");
        } catch (const BackendError& error) {
            QCOMPARE(error.kind(), BackendError::Kind::configuration);
            QVERIFY(error.description().startsWith(u"unusable --database: "_s));
        }
    }

    void listenAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("loopback") << u"127.0.0.1:8788"_s << true << u"127.0.0.1"_s << 8788;
        QTest::newRow("any port") << u"localhost:0"_s << true << u"127.0.0.1"_s << 0;
        QTest::newRow("all interfaces") << u"0.0.0.0:443"_s << true << u"0.0.0.0"_s << 443;
        QTest::newRow("IPv6") << u"[::1]:8788"_s << true << u"::1"_s << 8788;
        QTest::newRow("IPv6 without brackets") << u"::1:8788"_s << false << QString() << 0;
        QTest::newRow("no port") << u"127.0.0.1"_s << false << QString() << 0;
        QTest::newRow("port too big") << u"127.0.0.1:65536"_s << false << QString() << 0;
        QTest::newRow("a name") << u"example.org:80"_s << false << QString() << 0;
    }

    void listenAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, address);
        QFETCH(int, port);
        const std::optional<BackendCommandLine::ListenAddress> parsed =
            BackendCommandLine::parseListenAddress(text);
        QCOMPARE(parsed.has_value(), valid);
        if (parsed) {
            QCOMPARE(parsed->address.toString(), address);
            QCOMPARE(int(parsed->port), port);
        }
    }

    void routes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("status"); // 0: routed
        QTest::addColumn<QByteArray>("allow");
        QTest::newRow("health") << "GET"_ba
                                << "/health"_ba << 0 << QByteArray();
        QTest::newRow("upload") << "PUT"_ba
                                << "/api/v1/snapshot"_ba << 0 << QByteArray();
        QTest::newRow("download with version") << "GET"_ba
                                               << "/api/v1/snapshot?version=2"_ba << 0 << QByteArray();
        QTest::newRow("versions") << "GET"_ba
                                  << "/api/v1/snapshots"_ba << 0 << QByteArray();
        QTest::newRow("tutor") << "POST"_ba
                               << "/api/v1/tutor/session"_ba << 0 << QByteArray();
        QTest::newRow("delete snapshot") << "DELETE"_ba
                                         << "/api/v1/snapshot"_ba << 405 << "GET, PUT"_ba;
        QTest::newRow("post health") << "POST"_ba
                                     << "/health"_ba << 405 << "GET"_ba;
        QTest::newRow("get tutor") << "GET"_ba
                                   << "/api/v1/tutor/session"_ba << 405 << "POST"_ba;
        QTest::newRow("lower-case method") << "put"_ba
                                           << "/api/v1/snapshot"_ba << 405 << "GET, PUT"_ba;
        QTest::newRow("trailing slash") << "GET"_ba
                                        << "/health/"_ba << 404 << QByteArray();
        QTest::newRow("root") << "GET"_ba
                              << "/"_ba << 404 << QByteArray();
        QTest::newRow("encoded path") << "GET"_ba
                                      << "/api/v1/%73napshot"_ba << 404 << QByteArray();
        QTest::newRow("other version") << "PUT"_ba
                                       << "/api/v2/snapshot"_ba << 404 << QByteArray();
    }

    void routes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(int, status);
        QFETCH(QByteArray, allow);
        HttpRequestHead head;
        head.method = method;
        head.target = target;
        const auto routed = BackendApi::route(head);
        const ApiResponse* refused = std::get_if<ApiResponse>(&routed);
        QCOMPARE(refused ? refused->status : 0, status);
        if (refused) {
            QCOMPARE(refused->contentType, "application/json"_ba);
            QVERIFY(refused->body.startsWith("{\"error\":\""));
            QByteArray allowed;
            for (const std::pair<QByteArray, QByteArray>& header : refused->extraHeaders) {
                if (header.first == "Allow") {
                    allowed = header.second;
                }
            }
            QCOMPARE(allowed, allow);
        }
    }

    void tokensAre256RandomBitsStoredAsDigests()
    {
        QSet<QString> tokens;
        for (int index = 0; index < 200; ++index) {
            const QString token = TokenRegistry::newToken();
            QVERIFY(token.startsWith(u"lxb_"_s));
            QCOMPARE(token.size(), 4 + 43);
            const QByteArray bits =
                QByteArray::fromBase64(token.mid(4).toLatin1(), QByteArray::Base64UrlEncoding);
            QCOMPARE(bits.size(), 32);
            tokens.insert(token);
        }
        QCOMPARE(tokens.size(), 200);
        QCOMPARE(TokenRegistry::digest(u"lxb_x"_s),
                 QCryptographicHash::hash("lxb_x", QCryptographicHash::Sha256));
        QVERIFY(TokenRegistry::constantTimeEquals("abc", "abc"));
        QVERIFY(!TokenRegistry::constantTimeEquals("abc", "abd"));
        QVERIFY(!TokenRegistry::constantTimeEquals("abc", "abcd"));
    }

    // Each client and status once a minute, with the time and the address; the next line
    // counts what was left out.
    void refusalsAreLoggedOncePerClientAndMinute()
    {
        QDateTime clock = QDateTime::fromString(u"2026-12-13T10:00:00Z"_s, Qt::ISODate);
        QStringList lines;
        RefusalLog log([&clock] { return clock; }, [&lines](const QString& line) { lines.append(line); });
        const QHostAddress anna(u"::ffff:192.0.2.7"_s);
        const QHostAddress boris(u"2001:db8::1"_s);
        log.note(anna, 401, u"the token is unknown or revoked"_s);
        log.note(anna, 401, u"the token is unknown or revoked"_s);
        log.note(anna, 429, u"more than 20 requests a second; slow down"_s);
        log.note(boris, 401, u"send a token"_s);
        clock = clock.addSecs(30);
        log.note(anna, 401, u"the token is unknown or revoked"_s);
        QCOMPARE(lines, (QStringList{
                            u"2026-12-13T10:00:00Z 192.0.2.7 refused 401: the token is unknown or revoked"_s,
                            u"2026-12-13T10:00:00Z 192.0.2.7 refused 429: more than 20 requests a second; "
                            "slow down"_s,
                            u"2026-12-13T10:00:00Z 2001:db8::1 refused 401: send a token"_s}));
        clock = clock.addSecs(30);
        log.note(anna, 401, u"the token is unknown or revoked"_s);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.last(), u"2026-12-13T10:01:00Z 192.0.2.7 refused 401: the token is unknown or revoked "
                               "(and 2 more in the last minute)"_s);
    }

    void learnerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("canonical"); // empty: refused
        QTest::newRow("plain") << u"alice"_s << u"alice"_s;
        QTest::newRow("Cyrillic with signs") << u"Мария.1@дом-1"_s << u"мария.1@дом-1"_s;
        QTest::newRow("capitals") << u"ANNA"_s << u"anna"_s;
        QTest::newRow("full-width letters") << u"ａｎｎａ"_s << u"anna"_s;
        QTest::newRow("a Cyrillic а among Latin letters") << u"\u0430nna"_s << QString();
        QTest::newRow("Latin and Cyrillic words") << u"мария.k@home"_s << QString();
        QTest::newRow("only a hyphen") << u"-"_s << QString();
        QTest::newRow("only dots") << u".."_s << QString();
        QTest::newRow("digits and signs") << u"007_"_s << u"007_"_s;
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two words") << u"two words"_s << QString();
        QTest::newRow("65 letters") << QString(65, u'a') << QString();
    }
    void learnerNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, canonical);
        QCOMPARE(TokenRegistry::canonicalName(name).value_or(QString()), canonical);
        QCOMPARE(TokenRegistry::isValidName(name), !canonical.isEmpty());
    }

    void answersCloseTheirConnectionAndAreNotCached()
    {
        const ApiResponse error = ApiResponse::error(413, u"too large"_s);
        QCOMPARE(error.toHttp(), "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\n"
                                 "Content-Length: 21\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"
                                 "{\"error\":\"too large\"}"_ba);
        QCOMPARE(ApiResponse::noContent().toHttp(),
                 "HTTP/1.1 204 No Content\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"_ba);
    }
};

QTEST_GUILESS_MAIN(BackendRulesTest)
#include "tst_backendrules.moc"
