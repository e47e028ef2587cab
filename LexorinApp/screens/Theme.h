#pragma once

#include <QColor>
#include <QQmlPropertyMap>
#include <QString>

class DesktopColorScheme;
class QQmlEngine;

// The screens' look, named once: the colours (the five tints, the secondary text, the
// surfaces, outlines and states), the corner radii, the spacings and the type sizes. QML
// reads it as the singleton `Theme` (`import Lexorin.Theme`): `Theme.purple`,
// `Theme.radiusCard`, `Theme.captionSize`. The colours have a light and a dark value;
// which applies follows the learner's choice ("system", "light" or "dark"), and for
// "system" the desktop (DesktopColorScheme). Switching changes every value in place, so
// the screens follow live.
class Theme : public QQmlPropertyMap {
    Q_OBJECT
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    static inline const QString system = QStringLiteral("system");
    static inline const QString light = QStringLiteral("light");
    static inline const QString dark_ = QStringLiteral("dark");

    // Follows `desktop` when given; without it "system" means light.
    explicit Theme(DesktopColorScheme* desktop = nullptr, QObject* parent = nullptr);

    const QString& appearance() const { return m_appearance; }
    // Anything but "light" or "dark" means following the desktop.
    void setAppearance(const QString& appearance);
    bool dark() const { return m_dark; }

    // A named colour as it is now (tests, C++ painters).
    QColor colour(const QString& name) const;
    // Every colour's name.
    static QStringList colourNames();

    // Makes `Theme` the singleton of this engine's screens (`import Lexorin.Theme`).
    static void publish(QQmlEngine& engine, Theme* theme);

signals:
    void appearanceChanged();
    void darkChanged();

private:
    void apply();

    DesktopColorScheme* m_desktop = nullptr;
    QString m_appearance = system;
    bool m_dark = false;
};
