#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QTimer>

#include <optional>

class LexorinSettings;
class QWindow;

// The main window's size and place: it opens where the learner left it when that still
// fits a screen, else at its preferred size shrunk to the screen's free area (a 1280x800
// laptop with a panel has no room for 820 points of height), centred; it is remembered
// in the settings as the learner moves or resizes it.
class MainWindowGeometry : public QObject {
    Q_OBJECT

public:
    static constexpr QSize preferredSize{900, 820};
    // The smallest size the screens' layout holds at.
    static constexpr QSize minimumSize{720, 560};
    // Room kept for the window manager's frame (a title bar) within a screen's free area.
    static constexpr QSize frameRoom{16, 48};

    // The inner rectangle to open with: `saved` when at least its top strip lies on one of
    // `screens` (free areas) and it is no smaller than the minimum (shrunk to that screen's
    // free area when larger); otherwise the preferred size, shrunk to `primary` less the
    // frame's room (never below the minimum), centred on it.
    static QRect initial(const std::optional<QRect>& saved, const QList<QRect>& screens,
                         const QRect& primary);
    // initial() for this desktop's screens and the stored place.
    static QRect initial(const LexorinSettings& settings);

    // Remembers `window`'s place in `settings` a moment after it moves or is resized (a
    // maximised, minimised or full-screen window keeps the last ordinary place).
    MainWindowGeometry(QWindow& window, const LexorinSettings& settings);
    ~MainWindowGeometry() override;

private:
    void save();

    QWindow& m_window;
    const LexorinSettings& m_settings;
    QTimer m_debounce;
};
