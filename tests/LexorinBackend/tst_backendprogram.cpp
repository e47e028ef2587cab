/*
 * Runs the real lexorin-backend executable as a child process and checks its commands, exit codes
 * and exact messages, as well as serve on SQLite, PostgreSQL and HTTPS. init gives every test
 * function a fresh temporary folder and an environment rooted in it, so the default database under
 * that folder never carries over from one test to the next. Command-line checks go through
 * BackendTest::runBackend, which returns the exit code and both output streams. Served endpoints
 * are reached through send, which makes one blocking request, and at, which points the server's
 * URL at an endpoint path.
 */
#include "BackendTestSupport.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using BackendTest::BackendProcess;
using BackendTest::CommandResult;
using BackendTest::DatabaseKind;
using BackendTest::ScratchDatabase;

// Needed for the DatabaseKind column used by QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(BackendTest::DatabaseKind)

namespace {

// Status stays 0 when the reply carries no HTTP status, for example after an abort.
struct Reply {
    int status = 0;
    QByteArray body;
};

// Each call uses its own QNetworkAccessManager and waits up to 30 s, aborting on timeout. The
// Authorization header is set only when a token is given. sendCustomRequest lets one helper send
// GET, PUT and POST.
Reply send(const QByteArray& method, const QUrl& url, const QByteArray& token = {},
           const QByteArray& body = {})
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token);
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000)) {
        reply->abort();
    }
    Reply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    delete reply;
    return answer;
}

// setPath replaces only the path, so the scheme, host and port of the server's URL are kept.
QUrl at(const QUrl& base, const QString& path)
{
    QUrl url = base;
    url.setPath(path);
    return url;
}

} // namespace

// The real lexorin-backend program: its commands, their output and exit status, and
// `serve` on SQLite and PostgreSQL until it is stopped.
class BackendProgramTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void usageMistakesExitWithTwo_data();
    void usageMistakesExitWithTwo();
    void managesLearnersAndTheirTokens();
    void servesUntilStopped_data();
    void servesUntilStopped();
    void refusesToStartOnAnUnusableDatabase();
    void refusesToStartWhenThePortIsTaken();
    void relaysTutorSessionsWithItsOwnKey();
    void refusesToSendTheAgentKeyInClearText();
    void servesHttpsWithGivenFiles();

private:
    // Recreated in every init, so the previous folder and its database are removed before the next
    // test function.
    std::unique_ptr<QTemporaryDir> m_folder;
    QProcessEnvironment m_environment;
};

void BackendProgramTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    // Points the backend's data location into the fresh folder; tests that give no --database use
    // the SQLite file found there.
    m_environment = BackendTest::environmentIn(m_folder->path());
}

void BackendProgramTest::usageMistakesExitWithTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // An empty message skips the first-line check, so only the exit code and the usage text are
    // checked.
    QTest::newRow("nothing") << QStringList() << QString();
    QTest::newRow("unknown command") << QStringList{u"start"_s} << u"unknown command start"_s;
    QTest::newRow("unknown option") << QStringList{u"serve"_s, u"--port"_s, u"1"_s}
                                    << u"unknown option --port"_s;
    QTest::newRow("option without value")
        << QStringList{u"serve"_s, u"--listen"_s} << u"--listen needs a value"_s;
    QTest::newRow("bad listen address")
        << QStringList{u"serve"_s, u"--listen=8788"_s} << u"--listen wants HOST:PORT, not 8788"_s;
    QTest::newRow("certificate without key") << QStringList{u"serve"_s, u"--tls-certificate"_s, u"c.pem"_s}
                                             << u"--tls-certificate and --tls-key go together"_s;
    QTest::newRow("two names") << QStringList{u"add-user"_s, u"a"_s, u"b"_s}
                               << u"add-user takes one learner name"_s;
    QTest::newRow("no name") << QStringList{u"revoke-user"_s} << u"revoke-user takes one learner name"_s;
    QTest::newRow("an option twice") << QStringList{u"list-users"_s, u"--database=a"_s, u"--database=b"_s}
                                     << u"--database is given twice"_s;
}

void BackendProgramTest::usageMistakesExitWithTwo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const CommandResult result = BackendTest::runBackend(arguments, m_environment);
    // Usage mistakes exit with 2 and write nothing to stdout; the error line comes first on
    // stderr, followed by the usage text.
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.out.isEmpty());
    if (!message.isEmpty()) {
        QVERIFY2(result.err.startsWith("lexorin-backend: " + message.toUtf8() + "\n"),
                 result.err.constData());
    }
    QVERIFY(result.err.contains("add-user NAME"));

    // --help, by contrast, writes the usage to stdout and exits with 0.
    const CommandResult help = BackendTest::runBackend({u"--help"_s}, m_environment);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("serve [--listen HOST:PORT]"));
}

void BackendProgramTest::managesLearnersAndTheirTokens()
{
    const CommandResult added = BackendTest::runBackend({u"add-user"_s, u"alice"_s}, m_environment);
    QCOMPARE(added.exitCode, 0);
    // stdout holds exactly the token: lxb_, 43 URL-safe characters and one newline.
    QVERIFY2(
        QRegularExpression(u"^lxb_[A-Za-z0-9_-]{43}\n$"_s).match(QString::fromLatin1(added.out)).hasMatch(),
        added.out.constData());
    QVERIFY(added.err.contains("shown only now"));
    const QString file = m_folder->path() + u"/data/lexorin-backend/backend.sqlite"_s;
    QVERIFY(QFile::exists(file));
    // The SQLite file created by add-user must be unreadable to group and others.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    const CommandResult again = BackendTest::runBackend({u"add-user"_s, u"alice"_s}, m_environment);
    // A second add-user for a name that already has a token fails with 1 and points to
    // revoke-user.
    QCOMPARE(again.exitCode, 1);
    QCOMPARE(again.err,
             "lexorin-backend: learner alice already has a token; revoke-user alice first to issue a new "
             "one (the snapshots are kept)\n"_ba);
    QCOMPARE(BackendTest::runBackend({u"add-user"_s, u"bad name"_s}, m_environment).exitCode, 1);
    // Names that look alike are one learner, or refused.
    for (const QString& lookAlike : {u"ALICE"_s, u"ａｌｉｃｅ"_s}) {
        const CommandResult same = BackendTest::runBackend({u"add-user"_s, lookAlike}, m_environment);
        QCOMPARE(same.exitCode, 1);
        QVERIFY2(same.err.startsWith("lexorin-backend: learner alice already has a token"),
                 same.err.constData());
    }
    // A name mixing scripts and a lone hyphen are both refused with the one-script message.
    for (const QString& refused : {u"\u0430lice"_s, u"-"_s}) {
        const CommandResult bad = BackendTest::runBackend({u"add-user"_s, refused}, m_environment);
        QCOMPARE(bad.exitCode, 1);
        QVERIFY2(bad.err.contains("letters of one script"), bad.err.constData());
    }
    QCOMPARE(BackendTest::runBackend({u"add-user"_s, u"bob"_s}, m_environment).exitCode, 0);

    const CommandResult listed = BackendTest::runBackend({u"list-users"_s}, m_environment);
    QCOMPARE(listed.exitCode, 0);
    const QList<QByteArray> lines = listed.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // Each list-users line is tab-separated: name, state, a UTC timestamp, the snapshot count, and
    // a final field that is "-" when there are no snapshots.
    QVERIFY2(
        QRegularExpression(u"^alice\tactive\t\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\t0 snapshots\t-$"_s)
            .match(QString::fromLatin1(lines[0]))
            .hasMatch(),
        lines[0].constData());
    QVERIFY(lines[1].startsWith("bob\tactive\t"));

    // Revoking matches the name regardless of case but echoes it as typed.
    const CommandResult revoked = BackendTest::runBackend({u"revoke-user"_s, u"Alice"_s}, m_environment);
    QCOMPARE(revoked.exitCode, 0);
    QCOMPARE(revoked.out, "revoked Alice\n"_ba);
    QVERIFY(BackendTest::runBackend({u"list-users"_s}, m_environment).out.startsWith("alice\trevoked\t"));
    const CommandResult unknown = BackendTest::runBackend({u"revoke-user"_s, u"carol"_s}, m_environment);
    QCOMPARE(unknown.exitCode, 1);
    QCOMPARE(unknown.err, "lexorin-backend: no learner carol with a valid token\n"_ba);

    // After revoke-user, add-user succeeds again and must issue a token different from the first.
    const CommandResult reissued = BackendTest::runBackend({u"add-user"_s, u"alice"_s}, m_environment);
    QCOMPARE(reissued.exitCode, 0);
    QVERIFY(reissued.out != added.out);

    // Deleting is for good: the learner and the snapshots go, and the name is free again.
    const CommandResult deleted = BackendTest::runBackend({u"delete-user"_s, u"ALICE"_s}, m_environment);
    QCOMPARE(deleted.exitCode, 0);
    QCOMPARE(deleted.out, "deleted ALICE and 0 snapshots\n"_ba);
    QVERIFY(!BackendTest::runBackend({u"list-users"_s}, m_environment).out.contains("alice"));
    const CommandResult gone = BackendTest::runBackend({u"delete-user"_s, u"alice"_s}, m_environment);
    QCOMPARE(gone.exitCode, 1);
    QCOMPARE(gone.err, "lexorin-backend: no learner alice\n"_ba);
}

void BackendProgramTest::servesUntilStopped_data()
{
    QTest::addColumn<DatabaseKind>("kind");
    QTest::newRow("sqlite") << DatabaseKind::sqlite;
    QTest::newRow("postgresql") << DatabaseKind::postgresql;
}

void BackendProgramTest::servesUntilStopped()
{
    QFETCH(DatabaseKind, kind);
    BACKEND_REQUIRE_DATABASE(kind);
    ScratchDatabase database(kind);
    const CommandResult added =
        BackendTest::runBackend({u"add-user"_s, u"alice"_s, u"--database"_s, database.url()}, m_environment);
    QCOMPARE(added.exitCode, 0);
    const QByteArray token = added.out.trimmed();

    // Port 0 lets the system choose; server.url() and port() report the address actually bound.
    BackendProcess server({u"--listen"_s, u"127.0.0.1:0"_s, u"--database"_s, database.url()}, m_environment);
    QVERIFY2(server.start(), server.errorOutput().constData());
    QCOMPARE(server.url().scheme(), u"http"_s);
    QCOMPARE(server.url().host(), u"127.0.0.1"_s);
    QVERIFY(server.port() > 0);

    QCOMPARE(send("GET", at(server.url(), u"/health"_s)).status, 200);
    const QByteArray snapshot = BackendTest::snapshot(5);
    // A PUT is answered with 204 and no body, and the following GET must return the stored bytes
    // unchanged.
    QCOMPARE(send("PUT", at(server.url(), u"/api/v1/snapshot"_s), token, snapshot).status, 204);
    QCOMPARE(send("GET", at(server.url(), u"/api/v1/snapshot"_s), token).body, snapshot);

    // A stop request must end the server normally with exit code 0, not by a crash or a kill.
    server.terminate();
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);

    // The data outlives the process.
    const CommandResult listed =
        BackendTest::runBackend({u"list-users"_s, u"--database"_s, database.url()}, m_environment);
    QVERIFY2(listed.out.startsWith("alice\tactive\t"), listed.out.constData());
    QVERIFY(listed.out.contains("\t1 snapshots\t"));
}

void BackendProgramTest::refusesToStartOnAnUnusableDatabase()
{
    ScratchDatabase database(DatabaseKind::sqlite);
    // list-users on the empty file must exit with 0 and leave the schema table in place, which the
    // UPDATE below needs.
    QCOMPARE(
        BackendTest::runBackend({u"list-users"_s, u"--database"_s, database.url()}, m_environment).exitCode,
        0);
    // A schema version above the one the program knows makes serve exit with 1 before it listens.
    database.execute(u"UPDATE backend_schema SET version = 9"_s);
    BackendProcess newer({u"--listen"_s, u"127.0.0.1:0"_s, u"--database"_s, database.url()}, m_environment);
    QVERIFY(!newer.start());
    QCOMPARE(newer.process().exitCode(), 1);
    QVERIFY2(newer.errorOutput().contains("has schema version 9; this lexorin-backend knows version 1 only"),
             newer.errorOutput().constData());

    // The socket folder does not exist, and connect_timeout=2 keeps this connection failure short.
    BackendProcess nowhere({u"--listen"_s, u"127.0.0.1:0"_s, u"--database"_s,
                            u"postgresql:///lexorin?host=/nonexistent-socket-folder&connect_timeout=2"_s},
                           m_environment);
    QVERIFY(!nowhere.start());
    QCOMPARE(nowhere.process().exitCode(), 1);
    QVERIFY2(nowhere.errorOutput().startsWith("lexorin-backend: database: opening postgresql:///lexorin"),
             nowhere.errorOutput().constData());

    // Unknown schemes are refused by plain commands as well, with exit code 1.
    const CommandResult scheme =
        BackendTest::runBackend({u"list-users"_s, u"--database"_s, u"mysql://db/x"_s}, m_environment);
    QCOMPARE(scheme.exitCode, 1);
    QCOMPARE(scheme.err,
             "lexorin-backend: unusable --database: only sqlite: and postgresql:// locations are known\n"_ba);
}

void BackendProgramTest::refusesToStartWhenThePortIsTaken()
{
    // Holds a local port so the backend's listen on it must fail.
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
    BackendProcess server({u"--listen"_s, u"127.0.0.1:%1"_s.arg(taken.serverPort())}, m_environment);
    QVERIFY(!server.start());
    QCOMPARE(server.process().exitCode(), 1);
    QVERIFY2(server.errorOutput().contains("cannot listen on 127.0.0.1:"), server.errorOutput().constData());
}

void BackendProgramTest::relaysTutorSessionsWithItsOwnKey()
{
    TestHttpServer agent;
    // The fake agent answers the single signed-URL request that the backend makes.
    agent.enqueue(
        {.status = 200, .body = "{\"signed_url\":\"wss://agent.example/c?conversation_signature=1\"}"});
    QFile keyFile(m_folder->filePath(u"agent.key"_s));
    QVERIFY(keyFile.open(QIODevice::WriteOnly));
    keyFile.write("from-file-key\n");
    keyFile.close();
    const QByteArray token =
        BackendTest::runBackend({u"add-user"_s, u"alice"_s}, m_environment).out.trimmed();

    QProcessEnvironment environment = m_environment;
    environment.insert(u"LEXORIN_BACKEND_AGENT_ID"_s, u"agent-from-environment"_s);
    environment.insert(u"LEXORIN_BACKEND_AGENT_API_KEY"_s, u"environment-key"_s);
    // The agent id comes from the environment, while the key is given both in the environment and
    // in a file.
    BackendProcess server({u"--listen"_s, u"127.0.0.1:0"_s, u"--agent-api"_s, agent.url().toString(),
                           u"--agent-api-key-file"_s, keyFile.fileName()},
                          environment);
    QVERIFY2(server.start(), server.errorOutput().constData());
    const Reply session = send("POST", at(server.url(), u"/api/v1/tutor/session"_s), token);
    QCOMPARE(session.status, 200);
    // The backend hands the agent's signed_url back to the learner under the token key.
    QCOMPARE(QJsonDocument::fromJson(session.body).object().value(u"token"_s).toString(),
             u"wss://agent.example/c?conversation_signature=1"_s);
    QCOMPARE(agent.requests().size(), 1);
    QCOMPARE(agent.requests()[0].target,
             "/v1/convai/conversation/get-signed-url?agent_id=agent-from-environment"_ba);
    // The key file's first line, without its newline, is sent instead of the environment key.
    QCOMPARE(agent.requests()[0].headers.value("xi-api-key"), "from-file-key"_ba); // the file wins
}

void BackendProgramTest::refusesToSendTheAgentKeyInClearText()
{
    QProcessEnvironment environment = m_environment;
    environment.insert(u"LEXORIN_BACKEND_AGENT_API_KEY"_s, u"key"_s);
    // With a key set and an http agent URL, serve refuses to start and names the host.
    const CommandResult result = BackendTest::runBackend(
        {u"serve"_s, u"--listen"_s, u"127.0.0.1:0"_s, u"--agent-api"_s, u"http://agents.example.org"_s},
        environment);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err,
             "lexorin-backend: the agent API key would travel in clear text to agents.example.org: "
             "use https\n"_ba);
}

void BackendProgramTest::servesHttpsWithGivenFiles()
{
    const QString certificate = m_folder->filePath(u"cert.pem"_s);
    const QString key = m_folder->filePath(u"key.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s,
                  {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                   u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                   u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, key,
                   u"-out"_s, certificate});
    QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0,
             openssl.readAllStandardError().constData());

    BackendProcess server(
        {u"--listen"_s, u"127.0.0.1:0"_s, u"--tls-certificate"_s, certificate, u"--tls-key"_s, key},
        m_environment);
    QVERIFY2(server.start(), server.errorOutput().constData());
    QCOMPARE(server.url().scheme(), u"https"_s);

    // send builds a new manager for each request, so adding the certificate to the default
    // configuration makes the request trust it.
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    const QSslConfiguration original = trusting;
    trusting.addCaCertificates(QSslCertificate::fromPath(certificate));
    QSslConfiguration::setDefaultConfiguration(trusting);
    // The scope guard restores the old default even when a later check returns early.
    const auto restore = qScopeGuard([original] { QSslConfiguration::setDefaultConfiguration(original); });
    QCOMPARE(send("GET", at(server.url(), u"/health"_s)).body, "{\"status\":\"ok\"}"_ba);

    // Passing the key file as the certificate must fail with exit code 1 and name the file holding
    // no PEM certificate.
    const CommandResult missing = BackendTest::runBackend(
        {u"serve"_s, u"--tls-certificate"_s, key, u"--tls-key"_s, key}, m_environment);
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.err.contains("no PEM certificate in"), missing.err.constData());
}

QTEST_GUILESS_MAIN(BackendProgramTest)
#include "tst_backendprogram.moc"
