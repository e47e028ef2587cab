#pragma once

class QWindow;

// Window-manager hints Qt has no flag for, on X11 (elsewhere they do nothing).
namespace X11WindowHints {

// Shows the window on every virtual desktop (_NET_WM_DESKTOP 0xFFFFFFFF), as a panel
// over whatever the learner is reading should be. Set before the window is first shown.
void showOnAllDesktops(QWindow& window);

} // namespace X11WindowHints
