#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

#include <optional>

// Where the text selected in another application is on screen, read over the
// desktop's accessibility bus (AT-SPI): the focused object of the active window, its
// first text selection and that range's extents. The answer is in the bottom-left-
// origin space of the capture panel's maths. Without a session bus, accessibility,
// a focused object, a selection, or with an empty rectangle, the answer is nothing,
// and quickly: every bus call has a short time-out and the search for the focused
// object stops after a fixed budget.
namespace SelectedTextLocator {

std::optional<QRectF> screenRect();

// The accessibility rectangle (origin at the top-left of the primary screen, y
// downwards) in the bottom-left space; nothing when it is empty.
std::optional<QRectF> fromAccessibilityRect(const QRectF& rect, double primaryScreenHeight);

// A screen as Qt sees it: its rectangle in Qt's device-independent coordinates and its
// scale. Qt keeps a screen's top-left corner in the desktop's pixels and divides what
// lies beyond it by the scale.
struct ScaledScreen {
    QRect geometry;
    double devicePixelRatio = 1.0;
};

// An accessibility rectangle in the desktop's own pixels (what AT-SPI reports) in Qt's
// device-independent coordinates, by the screen it lies on (at a scale of 2 a word at
// pixel 800 is at 400 for Qt); unchanged where no screen holds it.
QRectF fromDesktopPixels(const QRectF& rect, const QList<ScaledScreen>& screens);

} // namespace SelectedTextLocator
