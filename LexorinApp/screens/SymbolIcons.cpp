/*
 * Maps the symbol names the screens use to icon names of the system icon theme, makes that theme
 * reachable, and serves the icons to QML as pixmaps. themeIconName answers from the one table;
 * useIconTheme widens Qt's icon search paths and falls back to Adwaita when the current theme
 * cannot supply the mapped icons. SymbolImageProvider calls useIconTheme when it is built, and
 * then for each request splits the id into a symbol and an optional tint, looks the symbol up,
 * renders the theme icon at the requested size and recolours it.
 */
#include "SymbolIcons.h"

#include <QIcon>
#include <QPainter>
#include <QStandardPaths>
#include <QUrlQuery>

namespace SymbolIcons {

// Several symbols share one theme icon (both trash symbols, the person groups, the two
// checkmarks), so the table cannot be inverted to find a symbol from an icon name.
const QHash<QString, QString>& table()
{
    // Built once, on the first call, and kept for the program's life; the returned reference
    // therefore stays valid. A new symbol needs a line here or it is drawn as the missing-icon
    // square.
    static const QHash<QString, QString> icons{
        {QStringLiteral("bolt.fill"), QStringLiteral("weather-storm-symbolic")},
        // The covers of the offline decks.
        {QStringLiteral("airplane"), QStringLiteral("airplane-mode-symbolic")},
        {QStringLiteral("fork.knife"), QStringLiteral("emoji-food-symbolic")},
        {QStringLiteral("house.fill"), QStringLiteral("user-home-symbolic")},
        {QStringLiteral("heart.fill"), QStringLiteral("emblem-favorite-symbolic")},
        {QStringLiteral("briefcase.fill"), QStringLiteral("emoji-objects-symbolic")},
        {QStringLiteral("face.smiling"), QStringLiteral("face-smile-symbolic")},
        {QStringLiteral("bus.fill"), QStringLiteral("emoji-travel-symbolic")},
        {QStringLiteral("bag.fill"), QStringLiteral("emoji-objects-symbolic")},
        {QStringLiteral("leaf.fill"), QStringLiteral("emoji-nature-symbolic")},
        {QStringLiteral("person.2.fill"), QStringLiteral("emoji-people-symbolic")},
        {QStringLiteral("text.book.closed.fill"), QStringLiteral("accessories-dictionary-symbolic")},
        {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("mic.slash.fill"), QStringLiteral("microphone-disabled-symbolic")},
        {QStringLiteral("hand.raised.fill"), QStringLiteral("action-unavailable-symbolic")},
        {QStringLiteral("waveform.circle.fill"), QStringLiteral("microphone-sensitivity-high-symbolic")},
        {QStringLiteral("person.wave.2.fill"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.crop.square.fill"), QStringLiteral("avatar-default-symbolic")},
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
        {QStringLiteral("progress.indicator"), QStringLiteral("process-working-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("checkmark.seal.fill"), QStringLiteral("emblem-ok-symbolic")},
        {QStringLiteral("flame.fill"), QStringLiteral("weather-clear-symbolic")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("view-continuous-symbolic")},
        {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"),
         QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("square.grid.2x2.fill"), QStringLiteral("view-app-grid-symbolic")},
        {QStringLiteral("sparkles.rectangle.stack.fill"), QStringLiteral("starred-symbolic")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("minus.circle.fill"), QStringLiteral("list-remove-symbolic")},
        {QStringLiteral("arrow.left.arrow.right.circle.fill"), QStringLiteral("emblem-shared-symbolic")},
        {QStringLiteral("arrow.triangle.branch"), QStringLiteral("network-workgroup-symbolic")},
        {QStringLiteral("building.columns.fill"), QStringLiteral("applications-science-symbolic")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("x-office-calendar-symbolic")},
        {QStringLiteral("chart.xyaxis.line"), QStringLiteral("applications-science-symbolic")},
        {QStringLiteral("cpu.fill"), QStringLiteral("system-run-symbolic")},
        {QStringLiteral("cybersecurity"), QStringLiteral("security-high-symbolic")},
        {QStringLiteral("cylinder.split.1x2.fill"), QStringLiteral("drive-harddisk-symbolic")},
        {QStringLiteral("envelope.fill"), QStringLiteral("mail-unread-symbolic")},
        {QStringLiteral("iphone"), QStringLiteral("phone-symbolic")},
        {QStringLiteral("leadership"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("lock.shield.fill"), QStringLiteral("dialog-password-symbolic")},
        {QStringLiteral("macwindow"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("map.fill"), QStringLiteral("find-location-symbolic")},
        {QStringLiteral("network"), QStringLiteral("network-server-symbolic")},
        {QStringLiteral("person.2.badge.gearshape.fill"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.2.wave.2.fill"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.3.fill"), QStringLiteral("system-users-symbolic")},
        {QStringLiteral("person.crop.circle.badge.checkmark"), QStringLiteral("avatar-default-symbolic")},
        {QStringLiteral("person.fill.questionmark"), QStringLiteral("help-about-symbolic")},
        {QStringLiteral("point.3.connected.trianglepath.dotted"),
         QStringLiteral("network-workgroup-symbolic")},
        {QStringLiteral("rectangle.on.rectangle.angled"), QStringLiteral("view-grid-symbolic")},
        {QStringLiteral("rocket.fill"), QStringLiteral("mail-send-symbolic")},
        {QStringLiteral("server.rack"), QStringLiteral("network-server-symbolic")},
        {QStringLiteral("square.3.layers.3d"), QStringLiteral("view-app-grid-symbolic")},
        {QStringLiteral("startups"), QStringLiteral("mail-send-symbolic")},
        {QStringLiteral("text.bubble.fill"), QStringLiteral("document-properties-symbolic")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("applications-graphics-symbolic")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("applications-engineering-symbolic")},
        {QStringLiteral("hare.fill"), QStringLiteral("power-profile-performance-symbolic")},
        {QStringLiteral("line.3.horizontal"), QStringLiteral("list-drag-handle-symbolic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close-symbolic")},
        {QStringLiteral("quote.bubble.fill"), QStringLiteral("chat-message-new-symbolic")},
        {QStringLiteral("play.rectangle.fill"), QStringLiteral("media-playback-start-symbolic")},
        // The voice games.
        {QStringLiteral("waveform.and.mic"), QStringLiteral("microphone-sensitivity-high-symbolic")},
        {QStringLiteral("ear.and.waveform"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("system-search-symbolic")},
        {QStringLiteral("waveform"), QStringLiteral("microphone-sensitivity-medium-symbolic")},
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-disabled-symbolic")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous-symbolic")},
    };
    return icons;
}

// QHash::value returns a default-constructed, empty QString for a key that is absent, which
// requestPixmap treats as a missing symbol.
QString themeIconName(const QString& symbolName)
{
    return table().value(symbolName);
}

} // namespace SymbolIcons

// Runs each time a SymbolImageProvider is constructed, so it must tolerate repeated calls: the
// search paths never gain duplicates, and the theme is only switched when the current one fails
// the probe.
void SymbolIcons::useIconTheme()
{
    // Without a desktop's platform theme (a bare window manager, or tests) Qt looks
    // for icon themes nowhere but its resources: point it at the system's folders.
    QStringList paths = QIcon::themeSearchPaths();
    // locateAll returns every existing "icons" directory under the generic data locations, in the
    // platform's order of precedence, so an icon installed system-wide or in the user's data
    // folder is found.
    for (const QString& folder : QStandardPaths::locateAll(
             QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        // Without this check a second provider (a second engine, or a test that makes several)
        // would append the same folders again on every construction.
        if (!paths.contains(folder)) {
            paths.append(folder);
        }
    }
    QIcon::setThemeSearchPaths(paths);
    // Three cases switch the theme: no theme named at all, "hicolor" (the generic fallback theme,
    // which holds few symbolic icons), or a theme that lacks the icon mapped for "bolt.fill", used
    // here as a probe for whether the mapped names resolve at all.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == u"hicolor" ||
        !QIcon::hasThemeIcon(table().value(QStringLiteral("bolt.fill")))) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    }
}

// Declares the Pixmap kind, so the QML engine calls requestPixmap (not requestImage or
// requestTexture) on this provider.
SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap)
{
    SymbolIcons::useIconTheme();
}

QPixmap SymbolImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    // An invalid or empty requested size (either side zero or negative, as when the image item
    // sets no sourceSize) falls back to 16 by 16; the placeholder below uses the same size, so
    // layout does not change when an icon is missing.
    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);
    if (size) {
        *size = wanted;
    }
    // "<symbol>?tint=RRGGBB" paints the monochrome icon in that colour.
    const QString symbol = id.section(u'?', 0, 0);
    const QString tint = QUrlQuery(id.section(u'?', 1)).queryItemValue(QStringLiteral("tint"));
    const QString themeName = SymbolIcons::themeIconName(symbol);
    const QIcon icon = QIcon::fromTheme(themeName);
    // Both checks are needed: an unmapped symbol gives an empty name, and a mapped name the theme
    // does not have gives a null icon; either ends in the placeholder.
    if (!themeName.isEmpty() && !icon.isNull()) {
        // Exactly the pixels asked for: the image item asks for its size times the window's
        // scale already, so the pixmap must not be scaled again for the screen.
        QPixmap pixmap = icon.pixmap(wanted, 1.0);
        // An empty tint makes the string "#" alone, which is not a valid colour, so the check
        // below also rejects it; any hex form QColor accepts after '#' (three, six or eight
        // digits) works.
        const QColor colour(QLatin1Char('#') + tint);
        if (!tint.isEmpty() && colour.isValid()) {
            QPainter painter(&pixmap);
            // SourceIn keeps the icon's alpha and replaces its colour, so the fill lands only
            // where the icon has pixels, edges and antialiasing included, and the transparent
            // background stays transparent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(pixmap.rect(), colour);
        }
        // The painter above goes out of scope at the end of its block, so painting has ended
        // before the pixmap is returned.
        return pixmap;
    }
    // The placeholder uses the same size as a real icon, so a missing symbol does not change the
    // layout.
    QPixmap missing(wanted);
    missing.fill(QColor(255, 0, 255));
    QPainter painter(&missing);
    painter.setPen(Qt::white);
    painter.drawText(missing.rect(), Qt::AlignCenter, QStringLiteral("?"));
    return missing;
}
