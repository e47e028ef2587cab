#include "DatabaseSession.h"

#include "BackendError.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QStringList>

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("lexorin-backend-%1").arg(counter.fetchAndAddRelaxed(1));
}

BackendError storageError(const QString& what, const QSqlError& error)
{
    return BackendError(BackendError::Kind::storage,
                        QStringLiteral("database: %1 failed: %2").arg(what, error.text().trimmed()));
}

const char* const schemaTable = "backend_schema";

QStringList schemaStatements(bool postgresql)
{
    const QString identity = postgresql ? QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                                        : QStringLiteral("INTEGER PRIMARY KEY");
    const QString integer = postgresql ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER");
    const QString bytes = postgresql ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    return {
        QStringLiteral("CREATE TABLE backend_schema (version INTEGER NOT NULL)"),
        // A revoked learner keeps the name and the snapshots; only the token goes.
        QStringLiteral("CREATE TABLE learners ("
                       " id %1,"
                       " name TEXT NOT NULL UNIQUE,"
                       " token_sha256 %2 UNIQUE,"
                       " created_at TEXT NOT NULL,"
                       " revoked_at TEXT,"
                       " last_version %3 NOT NULL DEFAULT 0)")
            .arg(identity, bytes, integer),
        // The current snapshot is the learner's highest version; the 20 before it are kept.
        QStringLiteral("CREATE TABLE snapshots ("
                       " learner_id %1 NOT NULL REFERENCES learners (id),"
                       " version %1 NOT NULL,"
                       " stored_at TEXT NOT NULL,"
                       " card_count %1 NOT NULL,"
                       " event_count %1 NOT NULL,"
                       " body_sha256 %2 NOT NULL,"
                       " body %2 NOT NULL,"
                       " PRIMARY KEY (learner_id, version))")
            .arg(integer, bytes),
        QStringLiteral("INSERT INTO backend_schema (version) VALUES (%1)")
            .arg(DatabaseSession::schemaVersion),
    };
}

} // namespace

DatabaseSession::DatabaseSession(const DatabaseLocation& location)
    : m_location(location), m_connectionName(nextConnectionName())
{
    try {
        open();
        ensureSchema();
    } catch (...) {
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw;
    }
}

DatabaseSession::~DatabaseSession()
{
    m_database.close();
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void DatabaseSession::open()
{
    if (!QSqlDatabase::isDriverAvailable(m_location.qtDriverName())) {
        throw BackendError(BackendError::Kind::configuration,
                           QStringLiteral("the Qt SQL driver %1 is not installed (Debian package %2)")
                               .arg(m_location.qtDriverName(), isPostgresql()
                                                                   ? QStringLiteral("libqt6sql6-psql")
                                                                   : QStringLiteral("libqt6sql6-sqlite")));
    }
    m_database = QSqlDatabase::addDatabase(m_location.qtDriverName(), m_connectionName);
    m_database.setConnectOptions(m_location.qtConnectOptions());
    bool newFile = false;
    if (isPostgresql()) {
        m_database.setHostName(m_location.host);
        m_database.setPort(m_location.port);
        m_database.setDatabaseName(m_location.databaseName);
        m_database.setUserName(m_location.userName);
        m_database.setPassword(m_location.password);
    } else {
        const QFileInfo file(m_location.sqliteFile);
        if (!QDir().mkpath(file.absolutePath())) {
            throw BackendError(BackendError::Kind::storage,
                               QStringLiteral("cannot create the folder %1").arg(file.absolutePath()));
        }
        newFile = !file.exists();
        m_database.setDatabaseName(m_location.sqliteFile);
    }
    if (!m_database.open()) {
        throw storageError(QStringLiteral("opening %1").arg(m_location.describe()), m_database.lastError());
    }
    if (!isPostgresql()) {
        if (newFile) {
            // Tokens' hashes and the learners' decks: for the owner's eyes only. SQLite
            // gives its journal files the permissions of the database file.
            QFile::setPermissions(m_location.sqliteFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        run("switching to WAL", QStringLiteral("PRAGMA journal_mode=WAL"));
        run("setting full synchronisation", QStringLiteral("PRAGMA synchronous=FULL"));
        run("enabling foreign keys", QStringLiteral("PRAGMA foreign_keys=ON"));
    }
}

void DatabaseSession::ensureSchema()
{
    if (!m_database.tables().contains(QString::fromLatin1(schemaTable))) {
        try {
            createSchema();
        } catch (const BackendError&) {
            // Another instance may have created it at the same moment.
            if (!m_database.tables().contains(QString::fromLatin1(schemaTable))) {
                throw;
            }
        }
    }
    QSqlQuery query = run("reading the schema version", QStringLiteral("SELECT version FROM backend_schema"));
    QList<int> versions;
    while (query.next()) {
        versions.append(query.value(0).toInt());
    }
    if (versions != QList<int>{schemaVersion}) {
        throw BackendError(
            BackendError::Kind::schema,
            QStringLiteral("%1 has schema version %2; this lexorin-backend knows version %3 only")
                .arg(m_location.describe(),
                     versions.isEmpty() ? QStringLiteral("(none)") : QString::number(versions.constFirst()))
                .arg(schemaVersion));
    }
}

void DatabaseSession::createSchema()
{
    WriteTransaction transaction(*this);
    for (const QString& statement : schemaStatements(isPostgresql())) {
        run("creating the schema", statement);
    }
    transaction.commit();
}

QSqlQuery DatabaseSession::run(const char* what, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery query(m_database);
    query.setForwardOnly(true);
    if (values.size() == 0) {
        // PostgreSQL prepares only queries and data changes, not BEGIN or CREATE.
        if (!query.exec(sql)) {
            throw storageError(QString::fromUtf8(what), query.lastError());
        }
        return query;
    }
    if (!query.prepare(sql)) {
        throw storageError(QString::fromUtf8(what), query.lastError());
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        throw storageError(QString::fromUtf8(what), query.lastError());
    }
    return query;
}

DatabaseSession::WriteTransaction::WriteTransaction(DatabaseSession& session) : m_session(session)
{
    m_session.run("starting a transaction",
                  m_session.isPostgresql() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
}

DatabaseSession::WriteTransaction::~WriteTransaction()
{
    if (m_open) {
        QSqlQuery rollback(m_session.m_database);
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
}

void DatabaseSession::WriteTransaction::commit()
{
    m_session.run("committing", QStringLiteral("COMMIT"));
    m_open = false;
}
