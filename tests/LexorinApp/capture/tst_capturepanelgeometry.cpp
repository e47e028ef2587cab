/*
 * Checks the quick capture panel's geometry helpers against expected numbers: how much height a
 * screen allows, how tall the panel grows from its English text, Russian text and example
 * sentences, where it is placed beside a selection and which edge stays fixed as it resizes, and
 * how an accessibility rectangle becomes frame coordinates. Text heights come from textHeight and
 * lineHeight with the real fonts, so every expectation that involves text is computed through
 * those same helpers rather than written as a number. The fixed screen rectangle is shared by the
 * placement and resizing cases.
 */
#include "QuickCapturePanelGeometry.h"
#include "SelectedTextLocator.h"

#include <QGuiApplication>
#include <QTest>

using namespace QuickCapturePanelGeometry;

namespace {

// Shared by placement and resizing: the origin is at the bottom-left, so a larger y is higher up
// and the screen's top edge is at y 800.
const QRectF screen(0, 0, 1280, 800); // a visible frame, bottom-left space

// Measures with a cap of 1000 lines, far above any sentence here, so the height is the text's own;
// with a small cap, as in panelHeights, the cap trims the text.
double measuredLine(const QString& text, const QFont& font, double width)
{
    return textHeight(text, font, width, 1000);
}

} // namespace

// Registered so ResizeAnchor can be a column in the data-driven tests below and be read back with
// QFETCH.
Q_DECLARE_METATYPE(ResizeAnchor)

// The capture panel's sizing and placement maths, with text measured in the real fonts.
class CapturePanelGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void availableHeight_data()
    {
        // The rows give 600 → 584, sixteen points less; 200 → 264, the same minimum that
        // panelHeights expects for a short word; 1000 → 760, the largest height also used in
        // panelHeights; and no screen at all → 744.
        QTest::addColumn<std::optional<double>>("visibleHeight");
        QTest::addColumn<double>("expected");
        QTest::newRow("600") << std::optional<double>(600) << 584.0;
        QTest::newRow("200") << std::optional<double>(200) << 264.0;
        QTest::newRow("1000") << std::optional<double>(1000) << 760.0;
        QTest::newRow("no screen") << std::optional<double>() << 744.0;
    }

    void availableHeight()
    {
        QFETCH(std::optional<double>, visibleHeight);
        QFETCH(double, expected);
        QCOMPARE(availablePanelHeight(visibleHeight), expected);
    }

    void panelHeights()
    {
        // Manual entry waiting for its query: the header row alone.
        const TranslationState ready = TranslationState::of(TranslationState::Kind::ready);
        // 66 is the header row alone; the same 66 is the panel height in the manual-entry
        // placement rows.
        QCOMPARE(panelHeight({.english = u"anything"_qs,
                              .russian = {},
                              .state = ready,
                              .examplesHeight = 0,
                              .manualEntryWaiting = true},
                             760),
                 66.0);
        // A short word is raised to the minimum.
        QCOMPARE(panelHeight({.english = u"cat"_qs,
                              .russian = u"кот"_qs,
                              .state = ready,
                              .examplesHeight = 0,
                              .manualEntryWaiting = false},
                             760),
                 264.0);

        // Twelve lines of English are sized for eight.
        const double englishLine = lineHeight(englishFont());
        QStringList lines;
        for (int line = 0; line < 12; ++line) {
            lines << u"line"_qs;
        }
        const QString twelveLines = lines.join(u'\n');
        // Twelve lines with a cap of eight give exactly eight line heights, while two lines stay
        // under three, so the cap only trims and never pads.
        QCOMPARE(textHeight(twelveLines, englishFont(), englishWidth, 8), 8 * englishLine);
        QVERIFY(textHeight(u"line\nline"_qs, englishFont(), englishWidth, 8) < 3 * englishLine);
        const Content tall{.english = twelveLines,
                           .russian = u"перевод"_qs,
                           .state = ready,
                           .examplesHeight = 52,
                           .manualEntryWaiting = false};
        const double russian = textHeight(u"перевод"_qs, russianFont(), russianWidth, 20);
        // The expected height is built from its parts: the examples' 52, eight English lines, a
        // fixed 190 and the Russian text's height, never less than 34. With only 300 points of
        // room, the next check expects the same content cut to exactly 300.
        QCOMPARE(panelHeight(tall, 760), 52 + 8 * englishLine + 190 + std::max(russian, 34.0));
        // ... and never taller than the room there is.
        QCOMPARE(panelHeight(tall, 300), 300.0);
    }

    void russianText_data()
    {
        QTest::addColumn<QString>("russian");
        QTest::addColumn<TranslationState>("state");
        QTest::addColumn<QString>("expected");
        using Kind = TranslationState::Kind;
        // Loading shows its own placeholder even over an older translation; a failure shows the
        // prompt only while nothing has been typed; a ready state with no text shows its own
        // placeholder.
        QTest::newRow("loading shows its own text")
            << u"старое"_qs << TranslationState::of(Kind::loading) << u"Перевожу…"_qs;
        QTest::newRow("failed, empty")
            << QString() << TranslationState::failed(u"нет сети"_qs) << u"Введите перевод вручную"_qs;
        QTest::newRow("failed, typed") << u"кот"_qs << TranslationState::failed(u"нет сети"_qs) << u"кот"_qs;
        QTest::newRow("ready, empty")
            << QString() << TranslationState::of(Kind::ready) << u"Перевод появится здесь"_qs;
        QTest::newRow("preview") << u"кот"_qs << TranslationState::of(Kind::localPreview) << u"кот"_qs;
    }

    void russianText()
    {
        QFETCH(QString, russian);
        QFETCH(TranslationState, state);
        QFETCH(QString, expected);
        QCOMPARE(russianTextToMeasure(russian, state), expected);
    }

    void examples()
    {
        using Kind = ExampleGenerationState::Kind;
        // Without sentences the height depends on the state alone: nothing for idle, and fixed
        // heights for loading and for a failure.
        QCOMPARE(examplesHeight(ExampleGenerationState::of(Kind::idle), {}), 0.0);
        QCOMPARE(examplesHeight(ExampleGenerationState::of(Kind::loading), {}), 38.0);
        QCOMPARE(examplesHeight(ExampleGenerationState::failed(u"нет"_qs), {}), 52.0);

        const QStringList short3{u"I ate an apple."_qs, u"Apples are red."_qs, u"An apple a day."_qs};
        const double line = measuredLine(short3[0], exampleFont(), exampleWidth);
        QVERIFY(line <= lineHeight(exampleFont()) + 1); // one line each
        // Ready sentences add up as 34 plus, for each sentence, 10 and its measured height; with
        // three one-line sentences that is 34 + 3 × (line + 10), which the check after the call
        // confirms.
        double expected = 34;
        for (const QString& sentence : short3) {
            expected += 10 + measuredLine(sentence, exampleFont(), exampleWidth);
        }
        QCOMPARE(examplesHeight(ExampleGenerationState::of(Kind::ready), short3), expected);
        QCOMPARE(expected, 34 + 3 * (line + 10));

        // Twenty repeats wrap into many lines each, and three such sentences are held at 260.
        const QString longSentence = QString(u"a long sentence that wraps "_qs).repeated(20);
        QCOMPARE(examplesHeight(ExampleGenerationState::of(Kind::ready),
                                {longSentence, longSentence, longSentence}),
                 260.0);
    }

    void placement_data()
    {
        // The panel is 380 wide, as the right-edge row shows. For room below, a selection spanning
        // x 600 to 680 centres the panel at 640 − 190 = 450, and its top sits 10 under the
        // selection: 400 − 300 − 10 = 90. Near the bottom it goes 10 above the selection's top:
        // 120 + 10 = 130.
        QTest::addColumn<QRectF>("selection");
        QTest::addColumn<double>("panelHeight");
        QTest::addColumn<bool>("manualEntry");
        QTest::addColumn<QPointF>("origin");
        QTest::addColumn<ResizeAnchor>("anchor");
        // Bottom-left space: "below" is a smaller y.
        QTest::newRow("room below") << QRectF(600, 400, 80, 20) << 300.0 << false << QPointF(450, 90)
                                    << ResizeAnchor::top;
        QTest::newRow("near the bottom: above")
            << QRectF(600, 100, 80, 20) << 300.0 << false << QPointF(450, 130) << ResizeAnchor::bottom;
        // At the edges the origin is held 8 points inside the screen: on the right at 1280 − 380 −
        // 8, on the left at 8.
        QTest::newRow("right edge keeps 8 inside") << QRectF(1250, 400, 20, 20) << 300.0 << false
                                                   << QPointF(1280 - 380 - 8, 90) << ResizeAnchor::top;
        QTest::newRow("left edge keeps 8 inside")
            << QRectF(0, 400, 20, 20) << 300.0 << false << QPointF(8, 90) << ResizeAnchor::top;
        // Manual entry keeps room for the full panel (264), not its 66 points.
        QTest::newRow("manual entry reserves room")
            << QRectF(600, 200, 0, 0) << 66.0 << true << QPointF(410, 210) << ResizeAnchor::bottom;
        // Manual entry at 66 points reserves 264: 200 − 264 − 10 falls under the screen, so the
        // panel goes above at 200 + 10 = 210; without manual entry the same point fits below at
        // 200 − 66 − 10 = 124. Both centre at 600 − 190 = 410.
        QTest::newRow("selection capture at the same point")
            << QRectF(600, 200, 0, 0) << 66.0 << false << QPointF(410, 124) << ResizeAnchor::top;
        // Above, the origin 580 + 10 plus 300 would pass 792, so it is held at 800 − 300 − 8 =
        // 492.
        QTest::newRow("above, held under the top") << QRectF(0, 100, 1280, 480) << 300.0 << false
                                                   << QPointF(450, 800 - 300 - 8) << ResizeAnchor::bottom;
        // No room below or above (a short screen, or a scale of 2): beside the word, level
        // with its top, never over it.
        QTest::newRow("neither below nor above: right of it")
            << QRectF(600, 300, 80, 20) << 700.0 << false << QPointF(690, 8) << ResizeAnchor::top;
        // Beside the word: to its right at 680 + 10 = 690; near the right edge 1190 + 380 would
        // leave the screen, so to its left at 1100 − 10 − 380 = 710. Being level with the
        // selection's top, 320, would put the origin at −380, which is held at 8.
        QTest::newRow("neither below nor above, near the right edge: left of it")
            << QRectF(1100, 300, 80, 20) << 700.0 << false << QPointF(710, 8) << ResizeAnchor::top;
        // The selection's top is 790, so the origin is 790 − 300 = 490, the panel's top level with
        // it.
        QTest::newRow("a tall selection: beside it, level with its top")
            << QRectF(600, 100, 80, 690) << 300.0 << false << QPointF(690, 490) << ResizeAnchor::top;
    }

    void placement()
    {
        QFETCH(QRectF, selection);
        QFETCH(double, panelHeight);
        QFETCH(bool, manualEntry);
        QFETCH(QPointF, origin);
        QFETCH(ResizeAnchor, anchor);
        // Only the height changes per row; the width is the helpers' panelWidth.
        const Placement placed = placeNear(selection, QSizeF(panelWidth, panelHeight), screen, manualEntry);
        QCOMPARE(placed.origin, origin);
        QCOMPARE(placed.anchor, anchor);
    }

    void resizing_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<double>("height");
        QTest::addColumn<ResizeAnchor>("anchor");
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<QRectF>("expected");
        // The frame's top is 500 + 264 = 764. With the top fixed, 400 points put the origin at 764
        // − 400 = 364; with the bottom fixed the top would reach 900, so the origin is held at 800
        // − 8 − 400 = 392.
        QTest::newRow("top edge fixed: grows down")
            << QRectF(100, 500, 380, 264) << 400.0 << ResizeAnchor::top << true << QRectF(100, 364, 380, 400);
        QTest::newRow("bottom edge fixed: grows up, held 8 under the top")
            << QRectF(100, 500, 380, 264) << 400.0 << ResizeAnchor::bottom << true
            << QRectF(100, 392, 380, 400);
        // Here the fixed top 284 gives 284 − 400 = −116; on a screen that is held at 8, and with
        // no screen it stays at −116.
        QTest::newRow("held 8 over the bottom")
            << QRectF(100, 20, 380, 264) << 400.0 << ResizeAnchor::top << true << QRectF(100, 8, 380, 400);
        QTest::newRow("off every screen: not held") << QRectF(100, 20, 380, 264) << 400.0 << ResizeAnchor::top
                                                    << false << QRectF(100, -116, 380, 400);
    }

    void resizing()
    {
        QFETCH(QRectF, frame);
        QFETCH(double, height);
        QFETCH(ResizeAnchor, anchor);
        QFETCH(bool, onScreen);
        QFETCH(QRectF, expected);
        // onScreen chooses between the shared screen and no screen at all.
        QCOMPARE(resizedFrame(frame, height, anchor, onScreen ? std::optional(screen) : std::nullopt),
                 expected);
    }

    void accessibilityRectangle()
    {
        // The accessibility rectangle is measured from the top-left; with a height of 900 it flips
        // to 900 − 50 − 20 = 830. A zero width or height gives no rectangle.
        QCOMPARE(SelectedTextLocator::fromAccessibilityRect(QRectF(100, 50, 80, 20), 900),
                 std::optional(QRectF(100, 830, 80, 20)));
        QCOMPARE(SelectedTextLocator::fromAccessibilityRect(QRectF(100, 50, 0, 20), 900), std::nullopt);
        QCOMPARE(SelectedTextLocator::fromAccessibilityRect(QRectF(100, 50, 80, 0), 900), std::nullopt);
    }
};

QTEST_MAIN(CapturePanelGeometryTest)
#include "tst_capturepanelgeometry.moc"
