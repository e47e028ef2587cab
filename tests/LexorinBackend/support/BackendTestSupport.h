#pragma once

#include "DatabaseLocation.h"

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Shared by the backend's suites: scratch databases (SQLite files, and databases on the
// PostgreSQL server of the test session), deck snapshots, raw HTTP exchanges and the
// real lexorin-backend program.
namespace BackendTest {

enum class DatabaseKind { sqlite, postgresql };

// Whether the test session's PostgreSQL server can be used. Outside the session (a
// suite run by hand) the PostgreSQL cases are skipped; inside it a server that did
// not start fails them.
struct PostgresqlAvailability {
    bool available = false;
    bool skip = false;
    QString reason;
};
PostgresqlAvailability postgresqlAvailability();

// Skips or fails the current test function when `kind` cannot run here.
#define BACKEND_REQUIRE_DATABASE(kind)                                                                       \
    do {                                                                                                     \
        if ((kind) == BackendTest::DatabaseKind::postgresql) {                                               \
            const BackendTest::PostgresqlAvailability postgresql = BackendTest::postgresqlAvailability();    \
            if (postgresql.skip) {                                                                           \
                QSKIP(qPrintable(postgresql.reason));                                                        \
            }                                                                                                \
            if (!postgresql.available) {                                                                     \
                QFAIL(qPrintable(postgresql.reason));                                                        \
            }                                                                                                \
        }                                                                                                    \
    } while (false)

// A new, empty database for one test: a file in its own temporary folder, or a
// database created on the session's PostgreSQL server and dropped afterwards.
class ScratchDatabase {
public:
    explicit ScratchDatabase(DatabaseKind kind);
    ~ScratchDatabase();

    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    DatabaseKind kind() const { return m_kind; }
    // As --database takes it.
    QString url() const { return m_url; }
    DatabaseLocation location() const { return DatabaseLocation::parse(m_url); }
    // Runs one statement on a connection of its own (for inspecting or damaging it).
    void execute(const QString& sql) const;

private:
    DatabaseKind m_kind;
    QTemporaryDir m_folder;
    QString m_url;
    QString m_postgresqlName;
};

// A snapshot in the client's form with `cards` cards (English "<tag> N") and one
// "saved" event per card; the same arguments give the same bytes.
QByteArray snapshot(int cards, const QString& tag = QStringLiteral("word"));

// An HTTP answer read off a raw connection.
struct RawAnswer {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool closedByServer = false;
    QByteArray raw;
};

// Connects to 127.0.0.1:`port`, sends `bytes` and reads until the server closes the
// connection or `timeoutMilliseconds` pass.
RawAnswer exchange(quint16 port, const QByteArray& bytes, int timeoutMilliseconds = 5000);
RawAnswer parseAnswer(const QByteArray& raw);

// The real program, built beside the tests.
QString backendProgram();

struct CommandResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
CommandResult runBackend(const QStringList& arguments, const QProcessEnvironment& environment,
                         int timeoutMilliseconds = 60000);

// `lexorin-backend serve ...` until stopped.
class BackendProcess {
public:
    BackendProcess(QStringList serveArguments, QProcessEnvironment environment);
    ~BackendProcess();

    // Waits for "listening on ..."; false when the program ended or did not say so.
    bool start(int timeoutMilliseconds = 30000);
    QUrl url() const { return m_url; }
    quint16 port() const { return static_cast<quint16>(m_url.port()); }
    QByteArray errorOutput();
    QProcess& process() { return m_process; }

    void kill();      // SIGKILL, as a crash
    void terminate(); // SIGTERM, as an operator stops it

private:
    QStringList m_arguments;
    QProcess m_process;
    QUrl m_url;
    QByteArray m_error;
};

// An environment whose XDG folders lie inside `folder`.
QProcessEnvironment environmentIn(const QString& folder);

} // namespace BackendTest
