#include "CapturePresenter.h"
#include "DesktopColorScheme.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "ImageLightness.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "SymbolIcons.h"
#include "Theme.h"
#include "store/JSONCardStore.h"

#include <QApplication>
#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// A stand-in for the desktop portal's settings, on its own connection to the test
// session's bus: answers Read for the appearance and announces changes.
class StandInPortalSettings : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        if (nameSpace == u"org.freedesktop.appearance" && key == u"color-scheme") {
            // Portals answer the value wrapped in a second variant.
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
        }
        return QDBusVariant(QString());
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

class ThemeTest : public QObject {
    Q_OBJECT

private:
    // The lightness of a window's picture, averaged over a grid of points.
    // Whether a line of QML writes a colour of its own: "#rgb", "#rrggbb" or "#aarrggbb"
    // in a string, Qt.rgba/rgb/hsla/hsva with numbers, or a colour property (color,
    // fooColor, tint, palette.role) given a string that names a colour ("white", "red").
    // Strings compared with === (tone names) are not colours.
    static bool hasLiteralColour(const QString& line)
    {
        static const QRegularExpression hex(QStringLiteral("\"#[0-9a-fA-F]{3,8}\""));
        static const QRegularExpression constructed(
            QStringLiteral("Qt\\.(rgba|rgb|hsla|hsva|hsl|hsv)\\(\\s*[-\\d.]"));
        static const QRegularExpression colourProperty(
            QStringLiteral("^\\s*(?:[\\w.]*\\.)?(color|[a-zA-Z]+Color|tint|palette\\.\\w+)\\s*:(.*)$"));
        static const QRegularExpression quoted(QStringLiteral("(===|!==|==|!=)?\\s*\"([^\"]*)\""));
        if (hex.match(line).hasMatch() || constructed.match(line).hasMatch()) {
            return true;
        }
        const auto property = colourProperty.match(line);
        if (!property.hasMatch()) {
            return false;
        }
        for (auto strings = quoted.globalMatch(property.captured(2)); strings.hasNext();) {
            const auto string = strings.next();
            if (string.captured(1).isEmpty() && QColor::isValidColorName(string.captured(2))) {
                return true;
            }
        }
        return false;
    }

private slots:
    void valuesSwitchWithTheAppearance()
    {
        Theme theme;
        QCOMPARE(theme.appearance(), u"system"_qs);
        QVERIFY(!theme.dark()); // no desktop to follow: light
        const QColor lightWindow = theme.colour(u"window"_qs);
        const QColor lightText = theme.colour(u"text"_qs);
        QCOMPARE(theme.colour(u"purple"_qs), QColor(u"#8a3ffc"_qs));
        QSignalSpy darkChanged(&theme, &Theme::darkChanged);

        theme.setAppearance(u"dark"_qs);
        QVERIFY(theme.dark());
        QCOMPARE(darkChanged.count(), 1);
        QVERIFY(theme.colour(u"window"_qs).lightness() < 60);
        QVERIFY(theme.colour(u"text"_qs).lightness() > 200);
        QVERIFY(theme.colour(u"window"_qs) != lightWindow);

        theme.setAppearance(u"nonsense"_qs); // anything else follows the desktop
        QCOMPARE(theme.appearance(), u"system"_qs);
        QVERIFY(!theme.dark());
        QCOMPARE(theme.colour(u"text"_qs), lightText);
        // Numbers stay the same in both.
        QCOMPARE(theme.value(u"radiusCard"_qs).toInt(), 12);
    }

    // Every colour is set and differs between the themes where it must be read.
    void everyColourHasBothValues()
    {
        Theme light;
        light.setAppearance(u"light"_qs);
        Theme dark;
        dark.setAppearance(u"dark"_qs);
        for (const QString& name : Theme::colourNames()) {
            QVERIFY2(light.colour(name).isValid() && dark.colour(name).isValid(), qPrintable(name));
        }
        for (const char* name : {"text", "secondaryText", "window", "surface", "raised", "track"}) {
            QVERIFY2(light.colour(QLatin1StringView(name)) != dark.colour(QLatin1StringView(name)), name);
        }
        // Text stays readable on its surface in both.
        for (const Theme* theme : {&light, &dark}) {
            const int contrast =
                std::abs(theme->colour(u"text"_qs).lightness() - theme->colour(u"surface"_qs).lightness());
            QVERIFY(contrast > 150);
        }
    }

    void theChoiceIsStoredAndFollowedLive()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(u"Lexorin.conf"_qs);
        SettingsController controller{LexorinSettings(file)};
        QCOMPARE(controller.appearance(), u"system"_qs);
        controller.setAppearance(u"dark"_qs);
        QCOMPARE(LexorinSettings(file).appearance(), u"dark"_qs);
        QCOMPARE(SettingsController(LexorinSettings(file)).appearance(), u"dark"_qs); // after a restart
        LexorinSettings(file).setStoredValue(LexorinSettings::appearanceKey, u"purple"_qs);
        QCOMPARE(LexorinSettings(file).appearance(), u"system"_qs);
    }

    // The desktop portal's colour scheme, read at start and followed when it changes.
    void followsThePortal()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"standInPortal"_qs);
        QVERIFY(bus.isConnected());
        StandInPortalSettings portal;
        portal.scheme = 1; // prefer dark
        QVERIFY(bus.registerObject(u"/org/freedesktop/portal/desktop"_qs, &portal,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService(u"org.freedesktop.portal.Desktop"_qs));

        DesktopColorScheme desktop;
        Theme theme(&desktop);
        QTRY_VERIFY(desktop.portalAnswered());
        QVERIFY(theme.dark());

        // The desktop switches to light: the theme follows without a restart.
        portal.scheme = 2;
        emit portal.SettingChanged(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, QDBusVariant(2u));
        QTRY_VERIFY(!theme.dark());
        // Another setting changing is no reason to switch.
        emit portal.SettingChanged(u"org.freedesktop.appearance"_qs, u"accent-color"_qs, QDBusVariant(1u));
        emit portal.SettingChanged(u"org.freedesktop.appearance"_qs, u"color-scheme"_qs, QDBusVariant(1u));
        QTRY_VERIFY(theme.dark());
        // The learner's choice wins over the desktop.
        theme.setAppearance(u"light"_qs);
        QVERIFY(!theme.dark());

        bus.unregisterService(u"org.freedesktop.portal.Desktop"_qs);
        bus.unregisterObject(u"/org/freedesktop/portal/desktop"_qs);
        QDBusConnection::disconnectFromBus(u"standInPortal"_qs);
    }

    // The main window and the settings window in dark: dark backgrounds, light text,
    // switched live from the settings window's own control.
    void theWindowsInDark()
    {
        QTemporaryDir folder;
        auto store = std::make_shared<JSONCardStore>(folder.filePath(u"cards.json"_qs));
        LexorinViewModel viewModel(
            LexorinViewModel::Services{
                store, FakeTranslator::answering(u"яблоко"_qs), FakeTranslator::answering(u"яблочко"_qs),
                FakeTranslator::answering(u"яблоко"_qs), std::make_shared<FakeExampleGenerator>(),
                std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            LexorinSettings(folder.filePath(u"Lexorin.conf"_qs)));
        CapturePresenter presenter;
        SettingsController settings{LexorinSettings(folder.filePath(u"Lexorin.conf"_qs))};
        QQmlApplicationEngine engine;
        prepareScreenEngine(engine, viewModel, presenter, settings);
        engine.load(screenUrl(u"ContentView.qml"));
        QVERIFY(!engine.rootObjects().isEmpty());
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const int lightLightness = averageLightness(window->grabWindow());
        QVERIFY(lightLightness > 180);
        QVERIFY(window->grabWindow().save(u"theme-light-add-tab.png"_qs));

        // Chosen in the settings window: "Тёмное".
        QMetaObject::invokeMethod(window, "showSettings");
        auto* settingsWindow = window->findChild<QQuickWindow*>(u"settingsView"_qs);
        QVERIFY(QTest::qWaitForWindowExposed(settingsWindow));
        QQuickItem* darkSegment = findQuickItem(settingsWindow->contentItem(), u"appearancePicker2"_qs);
        QVERIFY(darkSegment);
        QCOMPARE(darkSegment->property("text").toString(), u"Тёмное"_qs);
        QMetaObject::invokeMethod(darkSegment, "clicked");
        QCOMPARE(settings.appearance(), u"dark"_qs);
        auto* theme = engine.findChild<Theme*>();
        QVERIFY(theme->dark());

        QTRY_VERIFY(averageLightness(window->grabWindow()) < 80);
        QVERIFY(window->grabWindow().save(u"theme-dark-add-tab.png"_qs));
        QVERIFY(averageLightness(settingsWindow->grabWindow()) < 80);
        QVERIFY(settingsWindow->grabWindow().save(u"theme-dark-settings.png"_qs));
        // The text on it is light, the symbols tinted for dark.
        QQuickItem* status = findQuickItem(window->contentItem(), u"translationStatusIcon"_qs);
        QVERIFY(status);
        QVERIFY(
            status->property("source").toString().endsWith(theme->colour(u"secondaryText"_qs).name().mid(1)));

        // Every tab and the dictionary sheet in dark, then back to light, live, and the same
        // again: pictures for people to look at (theme-<dark|light>-<tab N|dictionary|settings>.png).
        const auto everyScreen = [&](const QString& appearance, bool dark) {
            for (int tab = 0; tab < 6; ++tab) {
                viewModel.selectModeIndex(tab);
                QTest::qWait(50);
                const QImage shot = window->grabWindow();
                QVERIFY2(dark ? averageLightness(shot) < 90 : averageLightness(shot) > 170,
                         qPrintable(u"tab %1: %2"_qs.arg(tab).arg(averageLightness(shot))));
                QVERIFY(shot.save(u"theme-%1-tab%2.png"_qs.arg(appearance).arg(tab)));
            }
            viewModel.selectModeIndex(0);
            QQuickItem* dictionaryButton = findQuickItem(window->contentItem(), u"manageDictionaryButton"_qs);
            QVERIFY(dictionaryButton);
            QMetaObject::invokeMethod(dictionaryButton, "clicked");
            auto* sheet = window->findChild<QObject*>(u"dictionarySheet"_qs);
            QTRY_VERIFY(sheet && sheet->property("opened").toBool());
            QVERIFY(window->grabWindow().save(u"theme-%1-dictionary.png"_qs.arg(appearance)));
            QMetaObject::invokeMethod(sheet, "close");
            QTRY_VERIFY(!sheet->property("opened").toBool());
            QVERIFY(settingsWindow->grabWindow().save(u"theme-%1-settings.png"_qs.arg(appearance)));
        };
        store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        viewModel.reload();
        everyScreen(u"dark"_qs, true);
        settings.setAppearance(u"light"_qs);
        QTRY_VERIFY(averageLightness(window->grabWindow()) > 180);
        everyScreen(u"light"_qs, false);
    }

    // Symbols are drawn from their vector icons at the window's own scale (2 under
    // QT_SCALE_FACTOR=2): the picture on screen is the icon rendered at that many
    // device pixels, not a smaller one enlarged (which is blurred).
    void symbolsAreSharpAtTheWindowScale()
    {
        QQmlEngine engine;
        Theme theme;
        theme.setAppearance(u"light"_qs);
        Theme::publish(engine, &theme);
        engine.addImageProvider(u"symbol"_qs, new SymbolImageProvider);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "Window {\n"
                          "    width: 120; height: 80; visible: true; color: \"white\"\n"
                          "    SymbolImage { objectName: \"symbol\"; x: 20; y: 20; width: 24; height: 24;"
                          "                  symbol: \"gearshape.fill\"; tone: \"color\" }\n"
                          "}\n",
                          screenUrl(u"SharpSymbol.qml"));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem* symbol = findQuickItem(window->contentItem(), u"symbol"_qs);
        QTRY_COMPARE(symbol->property("status").toInt(), 1); // Image.Ready

        const qreal scale = window->effectiveDevicePixelRatio();
        const QImage shot = window->grabWindow().convertToFormat(QImage::Format_ARGB32);
        const QRect area(QPoint(qRound(20 * scale), qRound(20 * scale)),
                         QSize(qRound(24 * scale), qRound(24 * scale)));
        QCOMPARE(shot.size(), QSize(qRound(120 * scale), qRound(80 * scale)));
        const QString id = symbol->property("source").toUrl().toString().section(u"image://symbol/"_qs, 1);
        SymbolImageProvider provider;
        QSize size;
        const QImage sharp = provider.requestPixmap(id, &size, area.size()).toImage();
        QCOMPARE(sharp.size(), area.size());
        const QImage enlarged = provider.requestPixmap(id, &size, area.size() / 2)
                                    .toImage()
                                    .scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // How far the screen is from a picture drawn over the white window.
        const auto distance = [&](const QImage& picture) {
            qint64 sum = 0;
            for (int y = 0; y < area.height(); ++y) {
                for (int x = 0; x < area.width(); ++x) {
                    const QColor drawn = picture.pixelColor(x, y);
                    const QColor seen = shot.pixelColor(area.x() + x, area.y() + y);
                    const auto over = [&drawn](int channel) {
                        return qRound(channel * drawn.alphaF() + 255 * (1 - drawn.alphaF()));
                    };
                    sum += std::abs(over(drawn.red()) - seen.red()) +
                           std::abs(over(drawn.green()) - seen.green()) +
                           std::abs(over(drawn.blue()) - seen.blue());
                }
            }
            return sum / (area.width() * area.height());
        };
        const qint64 fromSharp = distance(sharp);
        const qint64 fromEnlarged = distance(enlarged);
        QVERIFY2(
            fromSharp < 12 && fromSharp * 2 < fromEnlarged,
            qPrintable(
                u"scale %1: %2 from the sharp icon, %3 from an enlarged one"_qs.arg(scale).arg(fromSharp).arg(
                    fromEnlarged)));
    }

    // No screen writes a colour or a type size of its own: they come from the theme.
    void theScreensUseTheThemeColoursOnly()
    {
        const QDir screens(QStringLiteral(LEXORIN_SCREENS_DIR));
        const QStringList files = screens.entryList({u"*.qml"_qs}, QDir::Files);
        QVERIFY(files.size() > 20);
        for (const QString& name : files) {
            QFile file(screens.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
            for (qsizetype number = 0; number < lines.size(); ++number) {
                const QString& line = lines[number];
                const QString where = u"%1:%2: %3"_qs.arg(name).arg(number + 1).arg(line.trimmed());
                QVERIFY2(!hasLiteralColour(line), qPrintable(where));
                // Type sizes are the theme's named sizes too (a size worked out from another is fine).
                static const QRegularExpression literalSize(uR"(pixelSize\s*:\s*\d+(\.\d+)?\s*(;|$|\}))"_qs);
                QVERIFY2(!literalSize.match(line).hasMatch(), qPrintable(where));
            }
        }
    }

    // The scan itself finds each kind of literal colour.
    void theScanFindsLiteralColours_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("literal");
        QTest::newRow("hex") << u"    color: \"#ff5a1f\""_qs << true;
        QTest::newRow("rgba") << u"    border.color: Qt.rgba(0, 0, 0, 0.08)"_qs << true;
        QTest::newRow("named") << u"    color: \"white\""_qs << true;
        QTest::newRow("palette") << u"    palette.buttonText: \"white\""_qs << true;
        QTest::newRow("theme") << u"    color: Theme.onAccent"_qs << false;
        QTest::newRow("tone compared")
            << u"    color: tone === \"green\" ? Theme.green : Theme.text"_qs << false;
    }
    void theScanFindsLiteralColours()
    {
        QFETCH(QString, line);
        QFETCH(bool, literal);
        const bool found = hasLiteralColour(line);
        QCOMPARE(found, literal);
    }
};

QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
