#include "UrlPath.h"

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

} // namespace UrlPath
