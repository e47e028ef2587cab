#pragma once

#include <QHash>
#include <QQuickImageProvider>
#include <QString>

// The screens name their icons with the product's symbol names ("bolt.fill", ...);
// this one table maps each to an icon of the Adwaita theme (a Debian package).
namespace SymbolIcons {

const QHash<QString, QString>& table();
// The theme icon for a symbol; empty when the symbol is not in the table.
QString themeIconName(const QString& symbolName);
// Makes the system's Adwaita icons reachable, whatever the desktop.
void useIconTheme();

} // namespace SymbolIcons

// Serves "image://symbol/<symbol name>" to QML, tinted with "?tint=RRGGBB". A symbol missing from the table or
// the theme is drawn as a visible magenta square with a question mark, so a gap
// shows instead of hiding.
class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
};
