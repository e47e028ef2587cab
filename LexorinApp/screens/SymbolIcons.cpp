#include "SymbolIcons.h"

#include <QIcon>
#include <QPainter>
#include <QStandardPaths>

namespace SymbolIcons {

const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("bolt.fill"), QStringLiteral("weather-storm-symbolic")},
        {QStringLiteral("bolt.circle.fill"), QStringLiteral("weather-storm-symbolic")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more-horizontal-symbolic")},
        {QStringLiteral("wifi.slash"), QStringLiteral("network-wireless-offline-symbolic")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic")},
        {QStringLiteral("sparkles"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("preferences-system-symbolic")},
        {QStringLiteral("plus.circle.fill"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("trash.fill"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("cloud.fill"), QStringLiteral("weather-overcast-symbolic")},
        {QStringLiteral("cloud.slash"), QStringLiteral("network-offline-symbolic")},
        {QStringLiteral("checkmark.shield.fill"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("pencil"), QStringLiteral("document-edit-symbolic")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("books.vertical.fill"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("brain.head.profile"), QStringLiteral("dialog-information-symbolic")},
        {QStringLiteral("eye.fill"), QStringLiteral("view-reveal-symbolic")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("flame.fill"), QStringLiteral("weather-clear-symbolic")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("view-continuous-symbolic")},
        {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"),
         QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("hare.fill"), QStringLiteral("power-profile-performance-symbolic")},
    };
    return icons;
}

QString themeIconName(const QString& symbolName)
{
    return table().value(symbolName);
}

} // namespace SymbolIcons

void SymbolIcons::useIconTheme()
{
    // Without a desktop's platform theme (a bare window manager, or tests) Qt looks
    // for icon themes nowhere but its resources: point it at the system's folders.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder)) {
            paths.append(folder);
        }
    }
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor" ||
        !QIcon::hasThemeIcon(table().value(QStringLiteral("bolt.fill")))) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
    SymbolIcons::useIconTheme();
}

QPixmap SymbolImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);
    if (size) {
        *size = wanted;
    }
    const QString themeName = SymbolIcons::themeIconName(id);
    const QIcon icon = QIcon::fromTheme(themeName);
    if (!themeName.isEmpty() && !icon.isNull()) {
        return icon.pixmap(wanted);
    }
    QPixmap missing(wanted);
    missing.fill(QColor(255, 0, 255));
    QPainter painter(&missing);
    painter.setPen(Qt::white);
    painter.drawText(missing.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return missing;
}
