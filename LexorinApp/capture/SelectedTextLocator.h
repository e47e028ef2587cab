#pragma once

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

} // namespace SelectedTextLocator
