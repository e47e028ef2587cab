/*
 * Gives each backend test an isolated setting: a scratch database (an SQLite file in a temporary
 * folder, or a uniquely named PostgreSQL database created and dropped over a maintenance
 * connection), repeatable deck snapshots, raw HTTP exchanges over a local socket, and runs of the
 * backend program either to completion or as a long-lived server. Every SQL helper registers its
 * Qt connection under a fresh UUID name and removes it once the handle's scope has closed, so no
 * two calls share a connection. The PostgreSQL parts all read the session server's URL from one
 * environment variable, whose value may instead begin with "unavailable".
 */
#include "BackendTestSupport.h"

#include "store/ActivityEvent.h"
#include "store/Card.h"
#include "store/DeckFile.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

namespace BackendTest {

namespace {

// Holds the session's PostgreSQL URL, or a value beginning "unavailable" when that server did not
// start.
const char* const postgresqlVariable = "LEXORIN_TEST_POSTGRESQL_URL";

// Runs statements on the session server's maintenance database.
void administer(const QStringList& statements)
{
    // A unique connection name keeps repeated or overlapping calls from reusing an already
    // registered Qt connection.
    const QString name = QStringLiteral("lexorin-test-admin-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        // The inner scope destroys the QSqlDatabase handle before removeDatabase, which Qt needs
        // to drop the connection without it still being in use.
        const DatabaseLocation maintenance =
            DatabaseLocation::parse(qEnvironmentVariable(postgresqlVariable));
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        database.setHostName(maintenance.host);
        database.setPort(maintenance.port);
        database.setDatabaseName(maintenance.databaseName);
        database.setUserName(maintenance.userName);
        // An unreachable server aborts the whole test process, while a failing statement below
        // only prints a warning and the rest still run.
        if (!database.open()) {
            qFatal("cannot reach the test PostgreSQL server: %s", qPrintable(database.lastError().text()));
        }
        for (const QString& statement : statements) {
            QSqlQuery query(database);
            if (!query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
            }
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// Three outcomes: an unset variable gives skip with a reason; a value starting "unavailable" gives
// neither skip nor available, so BACKEND_REQUIRE_DATABASE fails the test; any other value is
// available.
PostgresqlAvailability postgresqlAvailability()
{
    PostgresqlAvailability availability;
    if (!qEnvironmentVariableIsSet(postgresqlVariable)) {
        availability.skip = true;
        availability.reason =
            QStringLiteral("no PostgreSQL server: run inside the test session (scripts/test)");
        return availability;
    }
    const QString value = qEnvironmentVariable(postgresqlVariable);
    if (value.startsWith(u"unavailable")) {
        availability.reason = QStringLiteral("the test session's PostgreSQL server is ") + value;
        return availability;
    }
    availability.available = true;
    return availability;
}

ScratchDatabase::ScratchDatabase(DatabaseKind kind) : m_kind(kind)
{
    // For SQLite the URL is only a file path inside this object's temporary folder;
    // m_postgresqlName stays empty, so the destructor drops nothing.
    if (kind == DatabaseKind::sqlite) {
        m_url = m_folder.filePath(QStringLiteral("backend.sqlite"));
        return;
    }
    // Id128 renders the UUID as 32 hex digits without braces or dashes, so the name can stand
    // unquoted in CREATE and DROP.
    m_postgresqlName = QStringLiteral("lexorin_test_") + QUuid::createUuid().toString(QUuid::Id128);
    administer({QStringLiteral("CREATE DATABASE ") + m_postgresqlName});
    // The test URL is the session URL with only its path replaced, so host, port and user stay the
    // same and just the database changes.
    QUrl url(qEnvironmentVariable(postgresqlVariable));
    url.setPath(u'/' + m_postgresqlName);
    m_url = url.toString();
}

ScratchDatabase::~ScratchDatabase()
{
    if (!m_postgresqlName.isEmpty()) {
        // WITH (FORCE) ends connections still open on the database, such as a backend process that
        // outlived the test, so the drop is not refused.
        administer({QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_postgresqlName)});
    }
}

void ScratchDatabase::execute(const QString& sql) const
{
    const QString name = QStringLiteral("lexorin-test-scratch-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        const DatabaseLocation where = location();
        QSqlDatabase database = QSqlDatabase::addDatabase(where.qtDriverName(), name);
        // The driver comes from parsing m_url; SQLite needs only the file, PostgreSQL the server
        // fields.
        if (where.driver == DatabaseLocation::Driver::sqlite) {
            database.setDatabaseName(where.sqliteFile);
        } else {
            database.setHostName(where.host);
            database.setPort(where.port);
            database.setDatabaseName(where.databaseName);
            database.setUserName(where.userName);
        }
        if (!database.open()) {
            qFatal("cannot open the scratch database: %s", qPrintable(database.lastError().text()));
        }
        QSqlQuery query(database);
        // Unlike administer, a failed statement aborts here, since callers depend on the change
        // having happened.
        if (!query.exec(sql)) {
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        }
        // Releases the result set before the connection is closed.
        query.finish();
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QByteArray snapshot(int cards, const QString& tag)
{
    // A fixed clock makes timestamps, and so the encoded bytes, repeat between runs; card N is
    // created N seconds after it.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2025-03-01T08:15:00Z"), Qt::ISODate);
    QList<Card> deck;
    QList<ActivityEvent> activity;
    for (int index = 0; index < cards; ++index) {
        const QString english = QStringLiteral("%1 %2").arg(tag).arg(index);
        Card card = Card::fresh(english, QStringLiteral("слово %1").arg(index), now.addSecs(index));
        // Identities from the text, so the same arguments give the same bytes.
        card.id = QUuid::createUuidV5(QUuid(), english);
        ActivityEvent saved = ActivityEvent::make(card.id, ActivityEvent::Kind::saved, card.createdAt);
        // The saved event's id is derived from the card id, keeping it repeatable as well.
        saved.id = QUuid::createUuidV5(card.id, QStringLiteral("saved"));
        activity.append(saved);
        deck.append(std::move(card));
    }
    return encodeSnapshot(deck, activity);
}

RawAnswer parseAnswer(const QByteArray& raw)
{
    RawAnswer answer;
    answer.raw = raw;
    // Head and body split at the first blank line; without one only raw is filled and status stays
    // 0.
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return answer;
    }
    const QList<QByteArray> lines = raw.left(headEnd).split('\n');
    // The status is the second space-separated word of the first line, e.g. "HTTP/1.1 204 No
    // Content" gives 204.
    answer.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const qsizetype colon = lines[index].indexOf(':');
        // colon > 0 skips lines with no name; a repeated header keeps only its last value, since
        // QMap::insert replaces.
        if (colon > 0) {
            answer.headers.insert(lines[index].left(colon).trimmed().toLower(),
                                  lines[index].mid(colon + 1).trimmed());
        }
    }
    // Skips the four separator bytes.
    answer.body = raw.mid(headEnd + 4);
    return answer;
}

RawAnswer exchange(quint16 port, const QByteArray& bytes, int timeoutMilliseconds)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(timeoutMilliseconds)) {
        // A failed connection yields the default answer: status 0 and closedByServer false.
        return {};
    }
    socket.write(bytes);
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    // Waits only for the disconnect; the readAll after it picks up bytes that arrived without a
    // handled readyRead, and on timeout closedByServer stays false.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([&] { return closed; }, timeoutMilliseconds);
    received += socket.readAll();
    RawAnswer answer = parseAnswer(received);
    answer.closedByServer = closed;
    return answer;
}

QString backendProgram()
{
    return QStringLiteral(LEXORIN_BACKEND_PROGRAM);
}

CommandResult runBackend(const QStringList& arguments, const QProcessEnvironment& environment,
                         int timeoutMilliseconds)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(backendProgram(), arguments);
    CommandResult result;
    // A run that exceeds the timeout is killed and reported with exitCode -1 and empty output.
    if (!process.waitForFinished(timeoutMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash also reports -1, so a nonzero code always means a normal exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

BackendProcess::BackendProcess(QStringList serveArguments, QProcessEnvironment environment)
    : m_arguments(std::move(serveArguments))
{
    m_process.setProcessEnvironment(environment);
}

BackendProcess::~BackendProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        kill();
    }
}

bool BackendProcess::start(int timeoutMilliseconds)
{
    m_url = QUrl();
    m_process.start(backendProgram(), QStringList{QStringLiteral("serve")} + m_arguments);
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMilliseconds) {
        // waitForReadyRead also returns false on a mere 100 ms timeout, so the loop only ends
        // early when the process has stopped.
        if (!m_process.waitForReadyRead(100) && m_process.state() == QProcess::NotRunning) {
            m_error += m_process.readAllStandardError();
            return false;
        }
        // Output accumulates because the announcement may arrive split across reads.
        out += m_process.readAllStandardOutput();
        const qsizetype line = out.indexOf("listening on ");
        if (line >= 0 && out.indexOf('\n', line) > line) {
            const QByteArray address = out.mid(line + 13, out.indexOf('\n', line) - line - 13).trimmed();
            m_url = QUrl(QString::fromLatin1(address));
            return true;
        }
    }
    return false;
}

QByteArray BackendProcess::errorOutput()
{
    // m_error keeps earlier output, so each call returns all standard error collected so far.
    m_error += m_process.readAllStandardError();
    return m_error;
}

void BackendProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(10000);
    m_error += m_process.readAllStandardError();
}

void BackendProcess::terminate()
{
    m_process.terminate();
    // A process that ignores the terminate request for 10 seconds is killed.
    if (!m_process.waitForFinished(10000)) {
        kill();
    }
    m_error += m_process.readAllStandardError();
}

QProcessEnvironment environmentIn(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Pointing HOME and the XDG folders inside `folder` keeps paths derived from them out of the
    // real user's files; the deck gets its own "deck" subfolder.
    environment.insert(QStringLiteral("HOME"), folder + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.insert(QStringLiteral("LEXORIN_DATA_DIRECTORY"), folder + QStringLiteral("/deck"));
    return environment;
}

} // namespace BackendTest
