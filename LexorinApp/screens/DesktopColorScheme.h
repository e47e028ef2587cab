#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>

// Whether the desktop prefers dark windows. Where a desktop portal runs, its appearance
// setting (org.freedesktop.appearance color-scheme) decides and its SettingChanged
// signal is followed; without a portal, or when the portal states no preference, the
// application palette's window colour decides. The portal is asked asynchronously: the
// answer arrives later, never blocking the interface thread.
class DesktopColorScheme : public QObject {
    Q_OBJECT

public:
    // The portal's values of color-scheme.
    enum class PortalScheme { noPreference = 0, preferDark = 1, preferLight = 2 };

    explicit DesktopColorScheme(QObject* parent = nullptr);

    bool prefersDark() const { return m_prefersDark; }
    // Whether a portal answered (its setting now decides).
    bool portalAnswered() const { return m_portalAnswered; }

signals:
    void prefersDarkChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portalSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    void askPortal();
    void applyPortalValue(const QVariant& value);
    void update();
    static bool paletteIsDark();

    bool m_portalAnswered = false;
    PortalScheme m_portalScheme = PortalScheme::noPreference;
    bool m_prefersDark = false;
};
