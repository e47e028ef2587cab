#include "DatabaseLocation.h"

#include "BackendError.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace {

BackendError badLocation(const QString& why)
{
    return BackendError(BackendError::Kind::configuration, QStringLiteral("unusable --database: ") + why);
}

// A connection keyword and its value go into a libpq connection string that Qt builds
// by joining options with spaces, so values with spaces, quotes or ';' are refused.
bool isPlainOptionValue(const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[^\\s;'\"\\\\]+$"));
    return plain.match(value).hasMatch();
}

DatabaseLocation parsePostgresql(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        throw badLocation(QStringLiteral("not a valid postgresql:// address"));
    }
    DatabaseLocation location;
    location.driver = DatabaseLocation::Driver::postgresql;
    location.host = url.host();
    location.port = url.port(-1);
    location.userName = url.userName(QUrl::FullyDecoded);
    location.password = url.password(QUrl::FullyDecoded);
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/')) {
        path.remove(0, 1);
    }
    if (path.contains(u'/')) {
        throw badLocation(QStringLiteral("the database name may not contain '/'"));
    }
    location.databaseName = path;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        static const QRegularExpression keyword(QStringLiteral("^[a-z_]+$"));
        if (!keyword.match(key).hasMatch()) {
            throw badLocation(QStringLiteral("unknown connection parameter \"%1\"").arg(key));
        }
        if (key == u"host") {
            location.host = value;
        } else if (key == u"port") {
            bool ok = false;
            location.port = value.toInt(&ok);
            if (!ok) {
                throw badLocation(QStringLiteral("the port is not a number"));
            }
        } else if (key == u"user") {
            location.userName = value;
        } else if (key == u"password") {
            location.password = value;
        } else if (key == u"dbname") {
            location.databaseName = value;
        } else {
            if (!isPlainOptionValue(value)) {
                throw badLocation(QStringLiteral("the value of \"%1\" has spaces, quotes or ';'").arg(key));
            }
            location.options.insert(key, value);
        }
    }
    if (location.port == 0 || location.port > 65535) {
        throw badLocation(QStringLiteral("the port is out of range"));
    }
    return location;
}

} // namespace

DatabaseLocation DatabaseLocation::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        DatabaseLocation location;
        location.sqliteFile = defaultSqliteFile();
        return location;
    }
    if (trimmed.startsWith(u"postgresql://") || trimmed.startsWith(u"postgres://")) {
        return parsePostgresql(trimmed);
    }
    QString file = trimmed;
    if (file.startsWith(u"sqlite:")) {
        file.remove(0, 7);
        if (file.startsWith(u"//")) {
            file.remove(0, 2); // sqlite:///abs/path keeps the third slash
        }
    } else if (static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
               scheme.match(file).hasMatch()) {
        throw badLocation(QStringLiteral("only sqlite: and postgresql:// locations are known"));
    }
    if (file.isEmpty()) {
        throw badLocation(QStringLiteral("the SQLite file name is empty"));
    }
    DatabaseLocation location;
    location.sqliteFile = QDir::cleanPath(QDir::current().absoluteFilePath(file));
    return location;
}

QString DatabaseLocation::defaultSqliteFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/lexorin-backend/backend.sqlite");
}

QString DatabaseLocation::describe() const
{
    if (driver == Driver::sqlite) {
        return QStringLiteral("sqlite:") + sqliteFile;
    }
    QString text = QStringLiteral("postgresql://");
    if (!userName.isEmpty()) {
        text += userName + u'@';
    }
    text += host.startsWith(u'/') ? QString() : host;
    if (port > 0) {
        text += u':' + QString::number(port);
    }
    text += u'/' + databaseName;
    if (host.startsWith(u'/')) {
        text += QStringLiteral("?host=") + host;
    }
    return text;
}

QString DatabaseLocation::qtDriverName() const
{
    return driver == Driver::sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString DatabaseLocation::qtConnectOptions() const
{
    if (driver == Driver::sqlite) {
        // Another process (the command line, a second server) may hold the write lock
        // for a moment: wait for it rather than fail.
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000");
    }
    QStringList parts;
    if (!options.contains(QStringLiteral("connect_timeout"))) {
        parts << QStringLiteral("connect_timeout=10");
    }
    for (auto it = options.cbegin(); it != options.cend(); ++it) {
        parts << it.key() + u'=' + it.value();
    }
    return parts.join(u';');
}
