/*
 * Sets and queries X11 window-manager state over the xcb connection Qt already holds. Both public
 * functions get that connection through Qt's native X11 interface and return early without one.
 * atom resolves names to atoms, and translucencyShows also reads the screen number from DISPLAY to
 * build the compositing manager's selection name.
 */
#include "X11WindowHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name)
{
    // With only_if_exists set to 0, the server creates a missing atom, so XCB_ATOM_NONE below
    // signals a failed request, not an unknown name.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.data());
    // Blocks for the reply; xcb allocates replies with malloc, hence std::free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The X screen of the display ("host:display.screen"), 0 unless it names another.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    // For "host:0.1" the colon is at 4 and the dot at 6, giving screen 1; ":0" has no dot and
    // gives 0.
    const qsizetype dot = display.indexOf('.', colon + 1);
    bool ok = false;
    // A screen part that is not a number leaves ok false, which also gives 0.
    const int screen = dot >= 0 ? display.mid(dot + 1).toInt(&ok) : 0;
    return ok ? screen : 0;
}

} // namespace

bool X11WindowHints::translucencyShows()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return true; // Wayland composites every window
    }
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber());
    const xcb_atom_t selection = atom(connection, name);
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    // A failed request or an unowned selection both mean no compositor.
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void X11WindowHints::showOnAllDesktops(QWindow& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return;
    }
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE) {
        return;
    }
    const std::uint32_t allDesktops = 0xFFFFFFFF;
    // winId() creates the native window if there is none yet. The property is replaced with a
    // single 32-bit CARDINAL.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), desktop,
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    // Flushed so the request reaches the server now instead of waiting in xcb's buffer.
    xcb_flush(connection);
}
