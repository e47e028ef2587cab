/*
 * Computes the capture panel's fonts, text heights, overall height and screen position as pure
 * functions. Texts are measured with QFontMetricsF at fixed widths. examplesHeight and panelHeight
 * add fixed allowances to those measurements and clamp the result between minimumHeight and the
 * height from availablePanelHeight. placeNear chooses the first origin and the edge to anchor.
 * resizedFrame later keeps that anchored edge when the height changes, so the anchor from
 * placeNear is meant to be passed back to it.
 */
#include "QuickCapturePanelGeometry.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace QuickCapturePanelGeometry {

namespace {

QFont systemFont(int pixelSize, QFont::Weight weight)
{
    // A default-constructed QFont carries the application's default family, so the three panel
    // fonts differ only in pixel size and weight.
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

QFont englishFont()
{
    return systemFont(20, QFont::Bold);
}

QFont russianFont()
{
    return systemFont(17, QFont::Medium);
}

QFont exampleFont()
{
    return systemFont(13, QFont::Normal);
}

double lineHeight(const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Rounded up so that maxLines * lineHeight is whole pixels: ascent 15.2, descent 4.1 and
    // leading 0 give 20, so eight lines cap at 160.
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double textHeight(const QString& text, const QFont& font, double width, int maxLines)
{
    // Measuring a space keeps one line's worth of height while the text is empty.
    const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
    // The 1e6 height leaves the wrap effectively unbounded, so only the width shapes the layout
    // and maxLines is applied afterwards.
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6),
                                                           Qt::TextWordWrap | Qt::AlignLeft, measured);
    return std::min(maxLines * lineHeight(font), std::ceil(bounds.height()));
}

double availablePanelHeight(std::optional<double> visibleFrameHeight)
{
    if (!visibleFrameHeight) {
        return 744;
    }
    // Leaves 16 for margins and stays within minimumHeight and 760: a 900 high frame gives 760 and
    // a 500 high one 484. A 200 high one gives 264, even though that is taller than the frame.
    return std::min(std::max(*visibleFrameHeight - 16, minimumHeight), 760.0);
}

double examplesHeight(const ExampleGenerationState& state, const QStringList& examples)
{
    switch (state.kind) {
    case ExampleGenerationState::Kind::idle:
        return 0;
    case ExampleGenerationState::Kind::loading:
        return 38;
    case ExampleGenerationState::Kind::failed:
        return 52;
    case ExampleGenerationState::Kind::ready:
        break;
    }
    // A fixed 34, then each example adds 10 plus up to five wrapped lines: two one-line examples
    // 16 high give 34 + 26 + 26 = 86.
    double height = 34;
    for (const QString& example : examples) {
        height += 10 + textHeight(example, exampleFont(), exampleWidth, 5);
    }
    return std::min(height, 260.0);
}

QString russianTextToMeasure(const QString& russian, const TranslationState& state)
{
    using Kind = TranslationState::Kind;
    // While loading, the status text is measured even if an older translation is present.
    if (state.kind == Kind::loading) {
        return QStringLiteral("Перевожу…");
    }
    if (!russian.isEmpty()) {
        return russian;
    }
    // The placeholder is measured so the box is as tall as what it shows when no translation
    // exists.
    return state.kind == Kind::failed ? QStringLiteral("Введите перевод вручную")
                                      : QStringLiteral("Перевод появится здесь");
}

double panelHeight(const Content& content, double availableHeight)
{
    // Returned before the clamp, so this height stays below minimumHeight.
    if (content.manualEntryWaiting) {
        return manualEntryHeight;
    }
    const double english = textHeight(content.english, englishFont(), englishWidth, 8);
    const double russian =
        textHeight(russianTextToMeasure(content.russian, content.state), russianFont(), russianWidth, 20);
    // A fixed 190 covers everything but the three texts, and the translation box never counts less
    // than 34. With no examples, 27 of English and 22 of Russian give 27 + 190 + 34 = 251, raised
    // to 264.
    const double height = content.examplesHeight + english + 190 + std::max(russian, 34.0);
    // The upper bound is applied last, so availableHeight wins when it is below minimumHeight.
    return std::min(std::max(height, minimumHeight), availableHeight);
}

Placement placeNear(const QRectF& selection, const QSizeF& panelSize, const QRectF& visibleFrame,
                    bool manualEntry)
{
    const double w = panelSize.width();
    const double h = panelSize.height();
    double x = selection.center().x() - w / 2;
    x = std::max(x, visibleFrame.left() + screenMargin);
    // Applied after the left clamp, so a panel wider than the frame ends up flush with the right
    // margin.
    x = std::min(x, visibleFrame.right() - w - screenMargin);

    // In manual entry the panel is still small; keep room for its full size.
    const double fitHeight = manualEntry ? std::min(visibleFrame.height() - 16, minimumHeight) : h;
    // Bottom-left space: a QRectF's top() is its minimum y, bottom() its maximum y.
    const double selectionMinY = selection.top();
    const double selectionMaxY = selection.bottom();
    Placement placement;
    double y = 0;
    // Measured with fitHeight, so a panel that is still small in manual entry is placed where its
    // later full size will fit.
    const bool roomBelow = selectionMinY - fitHeight - selectionGap >= visibleFrame.top() + screenMargin;
    const bool roomAbove = selectionMaxY + selectionGap + fitHeight <= visibleFrame.bottom() - screenMargin;
    // Neither below nor above (a short screen, or one at a scale of 2): beside the selection,
    // its top level with the selection's, rather than over the word.
    const bool roomRight = selection.right() + selectionGap + w <= visibleFrame.right() - screenMargin;
    const bool roomLeft = selection.left() - selectionGap - w >= visibleFrame.left() + screenMargin;
    if (roomBelow) {
        // The anchor is the top, the edge nearest the selection, so later growth extends away from
        // the word.
        y = selectionMinY - h - selectionGap;
        placement.anchor = ResizeAnchor::top;
    } else if (!roomAbove && (roomRight || roomLeft)) {
        // The right side is preferred when both sides have room.
        x = roomRight ? selection.right() + selectionGap : selection.left() - selectionGap - w;
        y = selectionMaxY - h;
        placement.anchor = ResizeAnchor::top;
    } else {
        // Above the selection, the bottom edge is the anchor, so the panel grows upwards, away
        // from the word.
        y = selectionMaxY + selectionGap;
        placement.anchor = ResizeAnchor::bottom;
    }
    y = std::max(y, visibleFrame.top() + screenMargin);
    // Applied last, so when the panel is taller than the frame its top edge is the one kept
    // inside.
    y = std::min(y, visibleFrame.bottom() - h - screenMargin);
    placement.origin = QPointF(x, y);
    return placement;
}

QRectF resizedFrame(const QRectF& frame, double height, ResizeAnchor anchor,
                    const std::optional<QRectF>& visibleFrame)
{
    // Bottom-left space again: top() is the minimum y, bottom() the maximum y.
    double y = anchor == ResizeAnchor::top ? frame.bottom() - height : frame.top();
    // Off any screen, the anchored edge is kept exactly, without clamping.
    if (visibleFrame) {
        if (y < visibleFrame->top() + screenMargin) {
            y = visibleFrame->top() + screenMargin;
        }
        // Checked second, so when the panel is taller than the frame its top edge, not its bottom,
        // stays inside the margin.
        if (y + height > visibleFrame->bottom() - screenMargin) {
            y = visibleFrame->bottom() - height - screenMargin;
        }
    }
    // The left edge is kept and the width is reset to panelWidth, whatever the old frame's width
    // was.
    return QRectF(frame.left(), y, panelWidth, height);
}

} // namespace QuickCapturePanelGeometry
