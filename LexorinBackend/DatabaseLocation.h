#pragma once

#include <QMap>
#include <QString>

// Where the backend keeps its data, from the --database argument:
//   (nothing)                           SQLite, $XDG_DATA_HOME/lexorin-backend/backend.sqlite
//   /some/file.sqlite, sqlite:PATH,     SQLite at that file
//   sqlite:///abs/path
//   postgresql://USER:PASSWORD@HOST:PORT/DATABASE?host=/socket/dir&sslmode=require
//                                       PostgreSQL; query parameters are libpq connection
//                                       keywords (postgres:// works too)
struct DatabaseLocation {
    enum class Driver { sqlite, postgresql };

    Driver driver = Driver::sqlite;
    QString sqliteFile;

    QString host; // a name, an address, or a socket directory (starts with '/')
    int port = -1;
    QString databaseName;
    QString userName;
    QString password;
    QMap<QString, QString> options; // libpq keywords besides the ones above

    // Throws BackendError (configuration) for a location it cannot use.
    static DatabaseLocation parse(const QString& text);
    static QString defaultSqliteFile();

    // For messages: never shows the password.
    QString describe() const;
    // The Qt SQL driver name and its connect options.
    QString qtDriverName() const;
    QString qtConnectOptions() const;
};
