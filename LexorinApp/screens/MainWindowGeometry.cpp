/*
 * Computes the opening rectangle from the saved place and the screens' free areas, and stores
 * later moves and resizes. The constructor connects the window's four geometry signals to a 500 ms
 * single-shot timer, so a drag produces a single save. The destructor flushes a save that is still
 * pending.
 */
#include "MainWindowGeometry.h"

#include "LexorinSettings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// How much of the window's top (its title bar's side) must lie on a screen for the saved
// place to be reachable with the mouse.
constexpr int reachableStrip = 40;

// Shrinks to the room first and then grows to the minimum, so the minimum wins on small screens: a
// room of 700x500 gives 720x560.
QSize boundedTo(QSize size, const QSize& room)
{
    size = size.boundedTo(room);
    return size.expandedTo(MainWindowGeometry::minimumSize);
}

} // namespace

QRect MainWindowGeometry::initial(const std::optional<QRect>& saved, const QList<QRect>& screens,
                                  const QRect& primary)
{
    if (saved && saved->width() >= minimumSize.width() && saved->height() >= minimumSize.height()) {
        // Only a 40-point-high strip along the top of the saved rectangle is tested against the
        // screens.
        const QRect top(saved->topLeft(), QSize(saved->width(), reachableStrip));
        for (const QRect& screen : screens) {
            const QRect shown = screen.intersected(top);
            // The strip must show at least 80 points of width and 20 of height on one screen; a
            // window left at x 1900 on a single 1920-wide screen shows 20 points of width and is
            // recentred.
            if (shown.width() >= std::min(saved->width(), 2 * reachableStrip) &&
                shown.height() >= reachableStrip / 2) {
                // The saved top-left is kept as it is; only the size is bounded, by the screen the
                // strip falls on.
                return QRect(saved->topLeft(), boundedTo(saved->size(), screen.size() - frameRoom));
            }
        }
    }
    // A 1280x760 free area leaves a room of 1264x712, so 900x820 becomes 900x712.
    const QSize size = boundedTo(preferredSize, primary.size() - frameRoom);
    QRect placed(QPoint(), size);
    placed.moveCenter(primary.center());
    // The title bar stays on the screen even where the screen is smaller than the minimum.
    placed.moveTop(std::max(placed.top(), primary.top() + frameRoom.height() / 2));
    placed.moveLeft(std::max(placed.left(), primary.left()));
    return placed;
}

QRect MainWindowGeometry::initial(const LexorinSettings& settings)
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->availableGeometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect primaryArea =
        primary ? primary->availableGeometry() : QRect(QPoint(), preferredSize + frameRoom);
    return initial(settings.mainWindowGeometry(), screens, primaryArea);
}

MainWindowGeometry::MainWindowGeometry(QWindow& window, const LexorinSettings& settings)
    : m_window(window), m_settings(settings)
{
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(500);
    connect(&m_debounce, &QTimer::timeout, this, &MainWindowGeometry::save);
    const auto changed = [this] {
        m_debounce.start();
    };
    connect(&window, &QWindow::xChanged, this, changed);
    connect(&window, &QWindow::yChanged, this, changed);
    connect(&window, &QWindow::widthChanged, this, changed);
    connect(&window, &QWindow::heightChanged, this, changed);
}

MainWindowGeometry::~MainWindowGeometry()
{
    if (m_debounce.isActive()) {
        save();
    }
}

void MainWindowGeometry::save()
{
    // These states are not stored, so returning from them leaves the last ordinary geometry in the
    // settings.
    const Qt::WindowStates unusual = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    if (!m_window.isVisible() || (m_window.windowStates() & unusual)) {
        return;
    }
    // geometry() is the inner rectangle without the frame, the same kind of rectangle that
    // initial() returns.
    m_settings.setMainWindowGeometry(m_window.geometry());
}
