#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>

// Walking a window with Tab, as a learner without a mouse does: which controls Tab
// reaches, in what order, whether each is in sight, and whether the walk comes back
// round. The screen tests use it for every window.
namespace KeyboardWalk {

// How a control is named in a failure: its identifier, or its type and text.
inline QString describe(const QQuickItem* item)
{
    if (!item) {
        return u"(nothing)"_qs;
    }
    if (!item->objectName().isEmpty()) {
        return item->objectName();
    }
    return u"%1 \"%2\""_qs.arg(QString::fromLatin1(item->metaObject()->className()),
                               item->property("text").toString());
}

// The controls below `root` that Tab should reach: shown, enabled and taking focus
// from Tab. A control inside another such control (a text field's editor) is the
// outer one's part, as is anything of a control that is itself hidden.
inline void collectReachable(QQuickItem* root, QList<QQuickItem*>& found)
{
    if (!root->isVisible() || !root->isEnabled() || root->opacity() == 0) {
        return;
    }
    if (root->activeFocusOnTab()) {
        found << root;
        return;
    }
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        collectReachable(child, found);
    }
}

// The rectangle the learner can see of `item`: the window, cut by every clipping
// ancestor (a scrolled list or page).
inline QRectF visibleArea(const QQuickItem* item, const QQuickWindow* window)
{
    QRectF area(QPointF(0, 0), window->size());
    for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        if (ancestor->clip()) {
            area &= ancestor->mapRectToScene(QRectF(0, 0, ancestor->width(), ancestor->height()));
        }
    }
    return area;
}

// A control Tab reached: its name then, and where it stands on its page with every
// scrolled page or list taken back to its start, so order survives scrolling (and the
// control itself may be gone later: a list drops the rows it scrolled past).
struct Stop {
    QPointer<QQuickItem> control;
    QString name;
    QRectF place;
};
struct Walk {
    QList<Stop> stops; // in the order Tab reached them
    QString fault;     // empty when the walk was sound

    bool reached(const QQuickItem* control) const
    {
        return std::any_of(stops.begin(), stops.end(),
                           [control](const Stop& stop) { return stop.control == control; });
    }
    QString names() const
    {
        QStringList named;
        for (const Stop& stop : stops) {
            named << stop.name;
        }
        return named.join(u" → "_qs);
    }
};

// Where a control stands with every scrolled page or list taken back to its start.
inline QRectF unscrolledPlace(const QQuickItem* item)
{
    QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        const QVariant originY = ancestor->property("originY");
        if (originY.isValid()) { // a Flickable: a page or a list
            place.translate(ancestor->property("contentX").toReal() - ancestor->property("originX").toReal(),
                            ancestor->property("contentY").toReal() - originY.toReal());
        }
    }
    return place;
}

// Presses Tab from `start` (which has the keyboard) until the keyboard is back on it.
inline Walk walkFrom(QQuickWindow* window, QQuickItem* start)
{
    Walk walk;
    walk.stops << Stop{start, describe(start), unscrolledPlace(start)};
    for (int presses = 0; presses < 400; ++presses) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        // A text field's or an area's editor is the control itself; a control's
        // content item hands the keyboard to the control around it.
        while (focused && !focused->activeFocusOnTab() && focused->parentItem()) {
            focused = focused->parentItem();
        }
        if (!focused || !focused->activeFocusOnTab()) {
            walk.fault = u"Tab left the controls after %1"_qs.arg(walk.stops.last().name);
            return walk;
        }
        if (focused == start) {
            return walk;
        }
        if (!focused->isVisible() || !focused->isEnabled()) {
            walk.fault = describe(focused) + u" has the keyboard but is hidden or disabled"_qs;
            return walk;
        }
        QTest::qWait(20); // a scrolled page follows the keyboard in its next frame
        const QRectF shown = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
        if (!visibleArea(focused, window).adjusted(-1, -1, 1, 1).contains(shown)) {
            walk.fault = describe(focused) + u" has the keyboard out of sight"_qs;
            return walk;
        }
        if (walk.reached(focused)) {
            walk.fault = u"Tab circles without coming back: %1 again"_qs.arg(describe(focused));
            return walk;
        }
        walk.stops << Stop{focused, describe(focused), unscrolledPlace(focused)};
    }
    walk.fault = u"Tab never came back"_qs;
    return walk;
}

inline QString names(const QList<QQuickItem*>& items)
{
    QStringList named;
    for (const QQuickItem* item : items) {
        named << describe(item);
    }
    return named.join(u" → "_qs);
}

// Reading order: each control starts below the one before it or, on the same line, to
// its right, or lies inside it (a button on a card that Tab visited first). Tab goes
// round, so once in the whole round (the last control back to the first, wherever
// the walk began) it may go back up.
inline QString readingOrderFault(const QList<Stop>& stops)
{
    const auto follows = [](const QRectF& before, const QRectF& after) {
        const bool below = after.top() >= before.bottom() - 2;
        const bool sameLineToTheRight =
            after.top() < before.bottom() && after.bottom() > before.top() && after.left() >= before.left();
        const bool insideTheOneBefore = before.adjusted(-1, -1, 1, 1).contains(after);
        return below || sameLineToTheRight || insideTheOneBefore;
    };
    QStringList backwards;
    for (qsizetype index = 0; index < stops.size(); ++index) {
        const Stop& before = stops[index];
        const Stop& after = stops[(index + 1) % stops.size()];
        if (!follows(before.place, after.place)) {
            backwards << u"%1 → %2"_qs.arg(before.name, after.name);
        }
    }
    return backwards.size() <= 1 ? QString()
                                 : u"Tab goes back up more than once: "_qs + backwards.join(u", "_qs);
}

// The controls Tab should have reached but did not.
inline QList<QQuickItem*> missedBy(const Walk& walk, QQuickItem* root)
{
    QList<QQuickItem*> reachable;
    collectReachable(root, reachable);
    QList<QQuickItem*> missed;
    for (QQuickItem* control : std::as_const(reachable)) {
        if (!walk.reached(control)) {
            missed << control;
        }
    }
    return missed;
}

} // namespace KeyboardWalk
