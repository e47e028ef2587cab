/*
 * Checks MainWindowGeometry::initial, which chooses the main window's opening rectangle from an
 * optional saved rectangle and the free areas of the screens. It also checks that LexorinSettings
 * keeps that rectangle in its conf file. Each data row gives the saved place, the screens and the
 * expected result, and the test compares a single call per row.
 */
#include "LexorinSettings.h"
#include "MainWindowGeometry.h"

#include <QTemporaryDir>
#include <QTest>

// Where the main window opens: the place the learner left it when a screen still shows
// it, else the preferred size fitted to the primary screen's free area.
class MainWindowGeometryTest : public QObject {
    Q_OBJECT

private slots:
    void theOpeningPlace_data()
    {
        QTest::addColumn<std::optional<QRect>>("saved");
        QTest::addColumn<QList<QRect>>("screens"); // the first is the primary one
        QTest::addColumn<QRect>("expected");
        const QRect laptop(0, 0, 1280, 770);       // 1280x800 with a 30-point panel
        const QRect smallLaptop(0, 27, 1366, 741); // 1366x768, panel on top
        const QRect large(0, 0, 1920, 1050);
        // 900x820 centred in 1920x1050: x = (1920 − 900) / 2 = 510, y = (1050 − 820) / 2 = 115.
        QTest::newRow("a large screen: the preferred size, centred")
            << std::optional<QRect>() << QList{large} << QRect(510, 115, 900, 820);
        // 820 is too tall here, so the height becomes 770 − 2·24 = 722 at y = 24, leaving 24
        // points above and below; x = (1280 − 900) / 2 = 190.
        QTest::newRow("1280x800: shorter, the title bar on the screen")
            << std::optional<QRect>() << QList{laptop} << QRect(190, 24, 900, 722);
        // The same rule starting from a top of 27: y = 27 + 24 = 51, height = 741 − 48 = 693, x =
        // (1366 − 900) / 2 = 233.
        QTest::newRow("1366x768 with a panel on top")
            << std::optional<QRect>() << QList{smallLaptop} << QRect(233, 51, 900, 693);
        // The minimum of 720x560 is kept even though it overflows 640x480; it is placed at x 0, 24
        // down.
        QTest::newRow("a screen below the minimum: the minimum")
            << std::optional<QRect>() << QList{QRect(0, 0, 640, 480)} << QRect(0, 24, 720, 560);
        QTest::newRow("saved and shown: where it was")
            << std::optional(QRect(100, 80, 800, 600)) << QList{laptop} << QRect(100, 80, 800, 600);
        QTest::newRow("saved on the second screen")
            << std::optional(QRect(2000, 100, 1000, 900)) << QList{laptop, QRect(1280, 0, 1920, 1050)}
            << QRect(2000, 100, 1000, 900);
        QTest::newRow("saved on a screen that is gone: fitted to the primary one")
            << std::optional(QRect(2000, 100, 1000, 900)) << QList{laptop} << QRect(190, 24, 900, 722);
        QTest::newRow("saved above the screen's top: fitted")
            << std::optional(QRect(100, -300, 800, 600)) << QList{laptop} << QRect(190, 24, 900, 722);
        // It stays at its saved corner and only its size is cut, to 1264x722 on this screen.
        QTest::newRow("saved larger than the screen now: shrunk where it is")
            << std::optional(QRect(0, 0, 1900, 1000)) << QList{laptop} << QRect(0, 0, 1264, 722);
        QTest::newRow("saved below the minimum: fitted")
            << std::optional(QRect(10, 10, 300, 200)) << QList{laptop} << QRect(190, 24, 900, 722);
    }
    void theOpeningPlace()
    {
        QFETCH(std::optional<QRect>, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        // The first screen is passed again as the primary one.
        QCOMPARE(MainWindowGeometry::initial(saved, screens, screens.first()), expected);
    }

    // The place is kept in the settings file; anything else stored there reads as none.
    void thePlaceIsRemembered()
    {
        QTemporaryDir folder;
        const LexorinSettings settings(folder.filePath(u"Lexorin.conf"_qs));
        QVERIFY(!settings.mainWindowGeometry());
        settings.setMainWindowGeometry(QRect(12, 34, 800, 600));
        QCOMPARE(LexorinSettings(folder.filePath(u"Lexorin.conf"_qs)).mainWindowGeometry(),
                 std::optional(QRect(12, 34, 800, 600)));
        // A text that is not a rectangle, written under the same key, must read back as none.
        settings.setStoredValue(LexorinSettings::mainWindowGeometryKey, u"somewhere"_qs);
        QVERIFY(!settings.mainWindowGeometry());
    }
};

QTEST_GUILESS_MAIN(MainWindowGeometryTest)
#include "tst_mainwindowgeometry.moc"
