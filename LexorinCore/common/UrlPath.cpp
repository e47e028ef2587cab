#include "UrlPath.h"

#include <QHostAddress>

#include <optional>

namespace UrlPath {

QUrl appending(QUrl base, const QString& relativePath)
{
    QString path = base.path();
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

bool mayCarrySecrets(const std::optional<QUrl>& base)
{
    if (!isUsableBase(base)) {
        return false;
    }
    const QString scheme = base->scheme().toLower();
    if (scheme == u"https") {
        return true;
    }
    const QString host = base->host();
    return scheme == u"http" &&
           (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback());
}

} // namespace UrlPath
