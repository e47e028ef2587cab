#pragma once

#include "ViewModelStates.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// The capture panel's size and place, as pure functions. Rectangles are in the
// bottom-left-origin screen space (y grows upwards, origin at the bottom-left of the
// primary screen), so "below" the selection means a smaller y; the window is moved in
// Qt's top-left space only at the very end (ScreenSpace).
namespace QuickCapturePanelGeometry {

inline constexpr double panelWidth = 380;
inline constexpr double minimumHeight = 264;
inline constexpr double manualEntryHeight = 66;
inline constexpr double screenMargin = 8;
inline constexpr double selectionGap = 10;

// Which edge stays in place when the height changes.
enum class ResizeAnchor { top, bottom };

// The fonts and widths the panel's texts are laid out in.
QFont englishFont(); // 20 px bold
QFont russianFont(); // 17 px medium
QFont exampleFont(); // 13 px
inline constexpr double englishWidth = 252;
inline constexpr double russianWidth = 326;
inline constexpr double exampleWidth = 330;

// ceil(ascent + descent + leading) of the font.
double lineHeight(const QFont& font);
// The height of the text wrapped to the width, at most maxLines lines (a blank text
// is measured as one space).
double textHeight(const QString& text, const QFont& font, double width, int maxLines);

// The room the panel may take on a screen whose visible frame is this high; 744 when
// there is no screen at all.
double availablePanelHeight(std::optional<double> visibleFrameHeight);

// The examples box: nothing, a spinner row, a message, or the examples capped at 260.
double examplesHeight(const ExampleGenerationState& state, const QStringList& examples);

// The text the translation box shows for the state, which is what gets measured.
QString russianTextToMeasure(const QString& russian, const TranslationState& state);

struct Content {
    QString english;
    QString russian;
    TranslationState state;
    double examplesHeight = 0;
    bool manualEntryWaiting = false;
};
// The panel's height for its content, kept between 264 and the available height
// (66 while manual entry waits for its first query).
double panelHeight(const Content& content, double availableHeight);

struct Placement {
    QPointF origin; // bottom-left corner of the panel
    ResizeAnchor anchor = ResizeAnchor::top;
};
// Next to the selection: below it when the panel (or, in manual entry, the room its
// full size will need) fits there, otherwise above; always inside the visible frame.
Placement placeNear(const QRectF& selection, const QSizeF& panelSize, const QRectF& visibleFrame,
                    bool manualEntry);

// The frame after a height change: one edge kept, then nudged back inside the visible
// frame (when the panel is on a screen at all).
QRectF resizedFrame(const QRectF& frame, double height, ResizeAnchor anchor,
                    const std::optional<QRectF>& visibleFrame);

} // namespace QuickCapturePanelGeometry
