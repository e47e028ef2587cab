#pragma once

#include "DatabaseLocation.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

// One open connection to the backend's database, usable on the thread that opened
// it (a Qt SQL rule). Opening creates the schema in an empty database and refuses a
// database whose schema version this program does not know. SQLite runs in WAL mode
// with full synchronisation, so a committed upload survives a crash or power loss.
class DatabaseSession {
public:
    static constexpr int schemaVersion = 1;

    // Throws BackendError (storage or schema).
    explicit DatabaseSession(const DatabaseLocation& location);
    ~DatabaseSession();

    DatabaseSession(const DatabaseSession&) = delete;
    DatabaseSession& operator=(const DatabaseSession&) = delete;

    const DatabaseLocation& location() const { return m_location; }
    bool isPostgresql() const { return m_location.driver == DatabaseLocation::Driver::postgresql; }

    // Prepares and runs one statement with positional values; throws BackendError
    // (storage) naming `what` when the database refuses.
    QSqlQuery run(const char* what, const QString& sql, std::initializer_list<QVariant> values = {});

    // A write transaction: taken at once (SQLite's write lock is taken at the start,
    // so two writers never deadlock), rolled back unless committed.
    class WriteTransaction {
    public:
        explicit WriteTransaction(DatabaseSession& session);
        ~WriteTransaction();
        WriteTransaction(const WriteTransaction&) = delete;
        WriteTransaction& operator=(const WriteTransaction&) = delete;

        void commit();

    private:
        DatabaseSession& m_session;
        bool m_open = true;
    };

private:
    void open();
    void ensureSchema();
    void createSchema();

    const DatabaseLocation m_location;
    const QString m_connectionName;
    QSqlDatabase m_database;
};
