// libatspi's GLib headers use the names Qt defines as keywords: include them first.
#include <atspi/atspi.h>

#include "ScreenSpace.h"
#include "SelectedTextLocator.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <memory>

namespace {

// Each accessibility call gives up after this; the whole search after the budget.
constexpr int callTimeoutMs = 15;
// Shared by focusedObject and the recursive walk through one clock, so the whole lookup stops
// together.
constexpr qint64 searchBudgetMs = 25;
// Bounds the recursion as well, in case a tree is deep or has a cycle.
constexpr int maximumDepth = 40;

// Each wrapper owns one reference and drops it with g_object_unref when it goes out of scope.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, GObjectUnref>;
using StateSet = std::unique_ptr<AtspiStateSet, GObjectUnref>;
using Text = std::unique_ptr<AtspiText, GObjectUnref>;
// AtspiRange and AtspiRect come back as plain allocations, so they are released with g_free rather
// than unref.
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    const StateSet states(atspi_accessible_get_state_set(object));
    // A null state set counts as not having the state.
    return states && atspi_state_set_contains(states.get(), state);
}

Accessible child(AtspiAccessible* object, int index)
{
    GError* error = nullptr;
    // Errors are cleared and dropped; callers see only a null Accessible.
    Accessible found(atspi_accessible_get_child_at_index(object, index, &error));
    g_clear_error(&error);
    return found;
}

int childCount(AtspiAccessible* object)
{
    GError* error = nullptr;
    // A negative count on failure makes the callers' loops run zero times.
    const int count = atspi_accessible_get_child_count(object, &error);
    g_clear_error(&error);
    return count;
}

// Depth first, within the time budget; a container that manages its descendants
// (a long list or table) is not walked.
Accessible focusedDescendant(AtspiAccessible* object, const QElapsedTimer& clock, int depth)
{
    // Checked first at every level, so a slow bus or a deep tree ends the walk with nothing.
    if (clock.elapsed() > searchBudgetMs || depth > maximumDepth) {
        return nullptr;
    }
    if (hasState(object, ATSPI_STATE_FOCUSED)) {
        // The caller keeps ownership of object, so a new reference is taken for the returned
        // wrapper to release.
        return Accessible(static_cast<AtspiAccessible*>(g_object_ref(object)));
    }
    if (hasState(object, ATSPI_STATE_MANAGES_DESCENDANTS)) {
        return nullptr;
    }
    const int count = childCount(object);
    for (int index = 0; index < count; ++index) {
        // A child that cannot be fetched is skipped and its siblings are still tried.
        if (const Accessible next = child(object, index)) {
            if (Accessible found = focusedDescendant(next.get(), clock, depth + 1)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool isThisProcess(AtspiAccessible* application)
{
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(application, &error);
    g_clear_error(&error);
    return pid == guint(QCoreApplication::applicationPid());
}

Accessible focusedObject()
{
    QElapsedTimer clock;
    clock.start();
    const Accessible desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    const int applications = childCount(desktop.get());
    // The budget is checked once per application; the window loop inside relies on
    // focusedDescendant's own check against the same clock.
    for (int app = 0; app < applications && clock.elapsed() <= searchBudgetMs; ++app) {
        const Accessible application = child(desktop.get(), app);
        // Our own windows are never the other application; asking ourselves over the
        // bus while the interface thread waits would only run into the time-out.
        if (!application || isThisProcess(application.get())) {
            continue;
        }
        const int windows = childCount(application.get());
        for (int index = 0; index < windows; ++index) {
            const Accessible window = child(application.get(), index);
            if (window && hasState(window.get(), ATSPI_STATE_ACTIVE)) {
                // Only the first active window is searched; if it has no focused descendant, the
                // lookup ends with nothing.
                return focusedDescendant(window.get(), clock, 0);
            }
        }
    }
    return nullptr;
}

bool accessibilityReady()
{
    // The static runs the initialisation once, so a failed start is cached and not retried later.
    static const bool ready = [] {
        // libatspi reaches its bus through the session bus; without one it would only
        // print errors.
        if (!QDBusConnection::sessionBus().isConnected()) {
            return false;
        }
        if (atspi_init() < 0) {
            return false;
        }
        // Both the per-call time-out and the start-up time-out are set to 15 ms.
        atspi_set_timeout(callTimeoutMs, callTimeoutMs);
        return true;
    }();
    return ready;
}

} // namespace

namespace SelectedTextLocator {

std::optional<QRectF> fromAccessibilityRect(const QRectF& rect, double primaryScreenHeight)
{
    // Written as negated comparisons, so NaN sizes are rejected as well as zero or negative ones.
    if (!(rect.width() > 0) || !(rect.height() > 0)) {
        return std::nullopt;
    }
    // For example, (100, 200, 50, 20) under a 1080 high primary screen becomes (100, 860, 50, 20).
    return ScreenSpace::flipped(rect, primaryScreenHeight);
}

std::optional<QRectF> screenRect()
{
    if (!accessibilityReady()) {
        return std::nullopt;
    }
    const Accessible focused = focusedObject();
    if (!focused) {
        return std::nullopt;
    }
    const Text text(atspi_accessible_get_text_iface(focused.get()));
    if (!text) {
        return std::nullopt;
    }
    GError* error = nullptr;
    // A count below 1 covers both no selection and a failed call.
    if (atspi_text_get_n_selections(text.get(), &error) < 1) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const std::unique_ptr<AtspiRange, GFree> range(atspi_text_get_selection(text.get(), 0, &error));
    g_clear_error(&error);
    // Equal offsets mean a collapsed selection: a caret without selected text.
    if (!range || range->start_offset == range->end_offset) {
        return std::nullopt;
    }
    const std::unique_ptr<AtspiRect, GFree> extents(atspi_text_get_range_extents(
        text.get(), range->start_offset, range->end_offset, ATSPI_COORD_TYPE_SCREEN, &error));
    g_clear_error(&error);
    // Without a primary screen, primaryHeight would be 0 and the flip meaningless.
    if (!extents || !QGuiApplication::primaryScreen()) {
        return std::nullopt;
    }
    return fromAccessibilityRect(QRectF(extents->x, extents->y, extents->width, extents->height),
                                 ScreenSpace::primaryHeight());
}

} // namespace SelectedTextLocator
