#pragma once

class QWindow;

// Window-manager hints Qt has no flag for, on X11 (elsewhere they do nothing).
namespace X11WindowHints {

// Shows the window on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF), as a panel
// over whatever the learner is reading should be. Set before the window is first shown.
void showOnAllDesktops(QWindow& window);

// Whether see-through window corners show the desktop behind them: false only on X11
// with no compositing manager (a bare window manager), where they show black.
bool translucencyShows();

} // namespace X11WindowHints
