/*
 * Builds request addresses from a configured base and decides which bases may receive requests and
 * bearer tokens; mayCarrySecrets builds on isUsableBase and isLoopbackHost.
 */
#include "UrlPath.h"

#include <QHostAddress>

#include <optional>

namespace UrlPath {

QUrl appending(QUrl base, const QString& relativePath)
{
    QString path = base.path();
    // A path already ending in a slash keeps it, so "/prefix/" plus "api" gives "/prefix/api", not
    // "/prefix//api"; an empty path gives "/api".
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    base.setPath(path + relativePath);
    return base;
}

bool isUsableBase(const std::optional<QUrl>& base)
{
    return base && base->isValid() && !base->isRelative() && !base->host().isEmpty();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host that is not an address literal gives a null address, so any name other than localhost
    // counts as remote.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool mayCarrySecrets(const std::optional<QUrl>& base)
{
    if (!isUsableBase(base)) {
        return false;
    }
    const QString scheme = base->scheme().toLower();
    if (scheme == u"https") {
        return true;
    }
    return scheme == u"http" && isLoopbackHost(base->host());
}

} // namespace UrlPath
