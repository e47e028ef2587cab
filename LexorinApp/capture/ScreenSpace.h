#pragma once

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>

// Converts between Qt's screen coordinates (origin at the top-left of the primary
// screen, y downwards) and the bottom-left-origin space the capture panel's maths
// and the selection locator use (origin at the bottom-left of the primary screen, y
// upwards). The flip is its own inverse.
namespace ScreenSpace {

// primaryHeight: the maximum y of the primary screen's frame in the bottom-left
// space, which is its height (its frame starts at the origin).
inline QRectF flipped(const QRectF& rect, double primaryHeight)
{
    return QRectF(rect.x(), primaryHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

// The height to flip around: the bottom edge of the primary screen in Qt's space.
inline double primaryHeight()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().y() + primary->geometry().height() : 0;
}

inline QRectF fromQt(const QRectF& rect)
{
    return flipped(rect, primaryHeight());
}

inline QRectF toQt(const QRectF& rect)
{
    return flipped(rect, primaryHeight());
}

} // namespace ScreenSpace
