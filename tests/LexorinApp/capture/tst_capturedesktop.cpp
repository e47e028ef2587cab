#include "AppDelegate.h"
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "ScreenSpace.h"
#include "SelectedTextLocator.h"
#include "ServiceWiring.h"
#include "SettingsController.h"
#include "SymbolIcons.h"
#include "TestHttpServer.h"
#include "store/JSONCardStore.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// Runs an X tool to its end and gives what it printed.
QString run(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(10000)) {
        qWarning() << program << arguments << "did not finish";
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Another application copies the text, as Ctrl+C in it would: xclip takes the clipboard
// and stays in the background to serve it.
void copyInOtherApplication(const QString& text)
{
    run(u"xclip"_qs, {u"-selection"_qs, u"clipboard"_qs, u"-i"_qs}, text.toUtf8());
}

QString activeWindow()
{
    return run(u"xdotool"_qs, {u"getactivewindow"_qs});
}

void pressKeys(const QString& keys)
{
    run(u"xdotool"_qs, {u"key"_qs, u"--clearmodifiers"_qs, keys});
}

QByteArray standIn(const char* russian)
{
    return QByteArray(R"({"translation":")") + russian + R"("})";
}

// Lexorin started from its binary on a session bus of its own (where nobody owns
// org.lexorin.Lexorin yet) with a home of its own, on the test's X display. The program
// and the bus end with this object.
class LexorinOnItsOwnBus {
public:
    LexorinOnItsOwnBus() = default;
    LexorinOnItsOwnBus(const LexorinOnItsOwnBus&) = delete;
    LexorinOnItsOwnBus& operator=(const LexorinOnItsOwnBus&) = delete;
    ~LexorinOnItsOwnBus()
    {
        m_lexorin.kill();
        m_lexorin.waitForFinished();
        m_bus.kill();
        m_bus.waitForFinished();
    }

    // Starts the bus, then Lexorin with these arguments; false when either cannot start.
    bool start(const QStringList& arguments)
    {
        m_bus.start(u"dbus-daemon"_qs, {u"--session"_qs, u"--nofork"_qs, u"--print-address"_qs});
        if (!m_bus.waitForReadyRead(10000)) {
            return false;
        }
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_address);
        m_environment.insert(u"LEXORIN_DATA_DIRECTORY"_qs, m_home.path());
        m_environment.insert(u"XDG_CONFIG_HOME"_qs, m_home.filePath(u"config"_qs));
        m_lexorin.setProcessEnvironment(m_environment);
        m_lexorin.start(QStringLiteral(LEXORIN_BINARY), arguments);
        return !m_address.isEmpty() && m_lexorin.waitForStarted();
    }

    // Another start of Lexorin with these arguments in the same session, left to run.
    std::unique_ptr<QProcess> startAgain(const QStringList& arguments) const
    {
        auto again = std::make_unique<QProcess>();
        again->setProcessEnvironment(m_environment);
        again->start(QStringLiteral(LEXORIN_BINARY), arguments);
        return again;
    }

    // The windows of the first start shown on the display.
    QStringList visibleWindows() const
    {
        return run(u"xdotool"_qs,
                   {u"search"_qs, u"--onlyvisible"_qs, u"--pid"_qs, QString::number(m_lexorin.processId())})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const QString& busAddress() const { return m_address; }
    const QProcess& lexorin() const { return m_lexorin; }

private:
    QProcess m_bus;
    QTemporaryDir m_home;
    QString m_address;
    QProcessEnvironment m_environment;
    QProcess m_lexorin;
};

} // namespace

// Capture from other applications on a real X display with a window manager: another
// client copies, another window has the keyboard, keys are pressed through the X server.
class CaptureDesktopTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QNetworkAccessManager m_network;
    std::unique_ptr<TestHttpServer> m_localServer;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<AppDelegate> m_delegate;
    QQuickWindow* m_window = nullptr;
    QProcess m_otherApplication;
    QString m_otherWindow;

    LexorinSettings settings() const { return LexorinSettings(m_folder.filePath(u"Lexorin.conf"_qs)); }
    QuickCapturePanelController& panel() const { return *m_delegate->quickCapturePanel(); }
    QQuickItem* panelItem(const char* objectName) const
    {
        return findQuickItem(panel().panel()->contentItem(), QLatin1StringView(objectName));
    }
    QString panelText(const char* objectName) const
    {
        return panelItem(objectName)->property("text").toString();
    }

    // The other application's window gets the keyboard.
    void focusOtherApplication()
    {
        run(u"xdotool"_qs, {u"windowactivate"_qs, u"--sync"_qs, m_otherWindow});
        QTRY_COMPARE(activeWindow(), m_otherWindow);
        QTRY_VERIFY(!QGuiApplication::focusWindow());
    }

    // Copies the word twice, the learner's quick Ctrl+C Ctrl+C.
    void doubleCopy(const QString& word)
    {
        copyInOtherApplication(word);
        QTest::qWait(150);
        copyInOtherApplication(word);
    }

    QStringList lookedUp() const
    {
        QStringList texts;
        for (const TestHttpServer::Request& request : m_localServer->requests()) {
            texts << QJsonDocument::fromJson(request.body).object().value(u"text"_qs).toString();
        }
        return texts;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != u"xcb"_qs) {
            QSKIP("needs the X display of the test session (LEXORIN_TEST_DISPLAY)");
        }
        QVERIFY(m_folder.isValid());
        m_localServer = std::make_unique<TestHttpServer>();
        settings().setStoredValue(LexorinSettings::localTranslationBaseURLKey,
                                  m_localServer->url().toString());

        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                std::make_shared<JSONCardStore>(m_folder.filePath(u"cards.json"_qs)),
                makeAppLocalTranslationService(&m_network, settings()),
                FakeTranslator::failingWith(LexorinError(u"DeepL недоступен"_qs), 20ms),
                FakeTranslator::failingWith(LexorinError(u"нет AI"_qs)),
                std::make_shared<FakeExampleGenerator>(), std::make_shared<FakeDeckGenerator>(),
                std::make_shared<FakeBackendSync>()},
            settings());
        m_presenter = std::make_unique<CapturePresenter>();
        m_settingsController = std::make_unique<SettingsController>(settings());
        SymbolIcons::useIconTheme();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        m_delegate = std::make_unique<AppDelegate>(*m_viewModel, *m_settingsController, *m_engine,
                                                   screenUrl(u"QuickCapturePopoverView.qml"), settings());
        m_delegate->setMainWindow(m_window);
        QVERIFY(m_delegate->registerRunningInstance());
        m_delegate->applicationDidFinishLaunching();
        QVERIFY(m_delegate->quickCapturePanel());
        // An X11 session: the keys are our own grabs.
        QCOMPARE(m_delegate->globalShortcuts()->backend(), GlobalShortcuts::Backend::x11);
        QCOMPARE(m_settingsController->hotKeyBackend(), u"x11"_qs);
        QVERIFY(m_delegate->hotKey()->isRegistered());
        QVERIFY(m_delegate->manualCaptureHotKey()->isRegistered());
        QVERIFY(panel().panel());

        m_otherApplication.start(u"xmessage"_qs, {u"-geometry"_qs, u"+650+420"_qs, u"-name"_qs,
                                                  u"otherApplication"_qs, u"Another application"_qs});
        m_otherWindow = run(u"xdotool"_qs, {u"search"_qs, u"--sync"_qs, u"--onlyvisible"_qs,
                                            u"--classname"_qs, u"otherApplication"_qs});
        QVERIFY(!m_otherWindow.isEmpty());
    }

    void cleanupTestCase()
    {
        m_otherApplication.kill();
        m_otherApplication.waitForFinished();
        m_delegate.reset();
        m_engine.reset();
    }

    void init()
    {
        panel().hide();
        // A pending copy from the test before must not pair with this test's first one.
        QTest::qWait(800);
    }

    void doubleCopyOpensThePanelWithoutTakingTheKeyboard()
    {
        focusOtherApplication();
        m_localServer->enqueue({.status = 200, .body = standIn("интуиция")});
        const qsizetype before = m_localServer->requests().size();
        doubleCopy(u"serendipity"_qs);

        QTRY_VERIFY(panel().isVisible());
        QTRY_COMPARE(panelText("quickCaptureRussianInput"), u"интуиция"_qs);
        // On every virtual desktop, as the window manager reports it.
        QCOMPARE(
            run(u"xdotool"_qs, {u"get_desktop_for_window"_qs, QString::number(panel().panel()->winId())}),
            u"-1"_qs);
        QCOMPARE(panelText("quickCaptureEnglishText"), u"serendipity"_qs);
        QVERIFY(panelItem("quickCaptureYouGlishLink")->isVisible());
        QCOMPARE(lookedUp().mid(before), QStringList{u"serendipity"_qs});
        // The learner's application keeps the keyboard.
        QCOMPARE(activeWindow(), m_otherWindow);
        QVERIFY(QGuiApplication::focusWindow() != panel().panel());
        // Placed at the pointer (the copy came from no accessible selection), on screen.
        const QRect onScreen = panel().panel()->screen()->availableGeometry();
        QVERIFY(onScreen.contains(panel().panel()->geometry()));
        QTRY_VERIFY(panel().panel()->height() >= 264);
        QTest::qWait(300); // the resize animation
        QVERIFY(panel().panel()->grabWindow().save(QStringLiteral("capture-panel.png")));
        // The pronunciation link comes first in the actions row.
        QVERIFY(panelItem("quickCaptureAIButton")->x() > panelItem("quickCaptureYouGlishLink")->x());

        // Dragged by its handle, it stays where it was put as it grows.
        const QRect placed = panel().panel()->geometry();
        const QPoint handle = panelItem("quickCaptureDragHandle")->mapToGlobal(QPointF(7, 11)).toPoint();
        run(u"xdotool"_qs, {u"mousemove"_qs, u"--sync"_qs, QString::number(handle.x()),
                            QString::number(handle.y()), u"mousedown"_qs, u"1"_qs});
        for (int step = 1; step <= 6; ++step) {
            run(u"xdotool"_qs, {u"mousemove"_qs, QString::number(handle.x() - 20 * step),
                                QString::number(handle.y() - 10 * step)});
            QTest::qWait(30);
        }
        run(u"xdotool"_qs, {u"mouseup"_qs, u"1"_qs});
        // The window manager starts the move once the pointer has gone a few pixels.
        QTRY_VERIFY(panel().panel()->x() <= placed.x() - 80 && panel().panel()->y() <= placed.y() - 40);
        const QPoint dragged = panel().panel()->position();
        m_viewModel->generateCaptureExamples();
        QTRY_VERIFY(panel().panel()->height() > placed.height());
        QTest::qWait(300); // the resize animation
        QCOMPARE(panel().panel()->position(), dragged);

        // A click into the panel gives it the keyboard: the translation can be corrected,
        // and Escape closes it.
        const QPoint field = panelItem("quickCaptureRussianInput")->mapToGlobal(QPointF(20, 10)).toPoint();
        run(u"xdotool"_qs, {u"mousemove"_qs, u"--sync"_qs, QString::number(field.x()),
                            QString::number(field.y()), u"click"_qs, u"1"_qs});
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel().panel());
        run(u"xdotool"_qs, {u"key"_qs, u"End"_qs});
        run(u"xdotool"_qs, {u"type"_qs, u"--delay"_qs, u"30"_qs, u"!"_qs});
        QTRY_COMPARE(m_viewModel->russian(), u"интуиция!"_qs);
        pressKeys(u"Escape"_qs);
        QTRY_VERIFY(!panel().isVisible());
    }

    void slowOrDifferentCopiesOpenNothing()
    {
        const qsizetype before = m_localServer->requests().size();
        copyInOtherApplication(u"apple"_qs);
        QTest::qWait(800);
        copyInOtherApplication(u"apple"_qs);
        QTest::qWait(500);
        QVERIFY(!panel().isVisible());

        copyInOtherApplication(u"pear"_qs);
        QTest::qWait(150);
        copyInOtherApplication(u"plum"_qs);
        QTest::qWait(500);
        QVERIFY(!panel().isVisible());
        QCOMPARE(m_localServer->requests().size(), before);
    }

    // What the clipboard holds when a monitor starts is never the first of a pair.
    void clipboardContentAtStartIsNoCopy()
    {
        copyInOtherApplication(u"kettle"_qs);
        QTest::qWait(100);
        QStringList doubles;
        GlobalDoubleCopyMonitor monitor(QGuiApplication::clipboard(),
                                        [&doubles](const QString& text) { doubles << text; });
        monitor.start();
        copyInOtherApplication(u"kettle"_qs);
        QTest::qWait(300);
        QCOMPARE(doubles, QStringList());
        copyInOtherApplication(u"  kettle\n"_qs);
        QTRY_COMPARE(doubles, QStringList{u"kettle"_qs});
        QCOMPARE(monitor.changeCount(), 2);
    }

    void captureKeyBringsTheWindowForward()
    {
        m_viewModel->selectModeIndex(3);
        focusOtherApplication();
        pressKeys(u"ctrl+alt+space"_qs);
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window);
        QCOMPARE(activeWindow().toULongLong(), m_window->winId());
        QCOMPARE(m_viewModel->modeIndex(), 0);
        QTRY_VERIFY(findQuickItem(m_window->contentItem(), u"englishInput"_qs)->hasActiveFocus());
    }

    void quickTranslateKeyOpensManualEntry()
    {
        focusOtherApplication();
        pressKeys(u"ctrl+alt+shift+space"_qs);
        QTRY_VERIFY(panel().isVisible());
        QVERIFY(panel().interaction()->isManualEntry());
        QTRY_COMPARE(panel().panel()->height(), 66);
        // Manual entry takes the keyboard, so the query can be typed.
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel().panel());
        QTRY_VERIFY(panelItem("quickCaptureManualInput")->hasActiveFocus());
        QVERIFY(!panelItem("quickCaptureSpeakButton")->isVisible());
        QVERIFY(panel().panel()->grabWindow().save(QStringLiteral("capture-manual-entry.png")));

        m_localServer->enqueue({.status = 200, .body = standIn("яблоко")});
        const qsizetype before = m_localServer->requests().size();
        run(u"xdotool"_qs, {u"type"_qs, u"--delay"_qs, u"60"_qs, u"apple"_qs});
        QTRY_COMPARE(panelText("quickCaptureRussianInput"), u"яблоко"_qs);
        QTest::qWait(600);
        // One lookup for the whole word, made after the pause.
        QCOMPARE(lookedUp().mid(before), QStringList{u"apple"_qs});
        QTRY_VERIFY(panel().panel()->height() >= 264);
        QVERIFY(panelItem("quickCaptureSpeakButton")->isVisible());

        // The same key closes it.
        pressKeys(u"ctrl+alt+shift+space"_qs);
        QTRY_VERIFY(!panel().isVisible());
    }

    // Rounded see-through corners only while a compositing manager runs (it owns the
    // selection _NET_WM_CM_S0); without one they would show black, so the panel is square
    // and opaque. The test display has none until the test claims the selection.
    void panelCornersFollowTheCompositor()
    {
        const auto openAndClose = [this](bool rounded) {
            pressKeys(u"ctrl+alt+shift+space"_qs);
            QTRY_VERIFY(panel().isVisible());
            QCOMPARE(panel().roundedCorners(), rounded);
            QTRY_COMPARE(panelItem("quickCapturePanelBackground")->property("radius").toReal() > 0, rounded);
            // Just inside the corner: the desktop shows through only where it can.
            QTRY_COMPARE(qAlpha(panel().panel()->grabWindow().pixel(1, 1)), rounded ? 0 : 255);
            pressKeys(u"ctrl+alt+shift+space"_qs);
            QTRY_VERIFY(!panel().isVisible());
        };
        focusOtherApplication();
        openAndClose(false);

        xcb_connection_t* compositor = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(compositor));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(compositor)).data;
        const xcb_window_t owner = xcb_generate_id(compositor);
        xcb_create_window(compositor, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const QByteArray name = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* selection = xcb_intern_atom_reply(
            compositor, xcb_intern_atom(compositor, 0, quint16(name.size()), name.constData()), nullptr);
        QVERIFY(selection);
        xcb_set_selection_owner(compositor, owner, selection->atom, XCB_CURRENT_TIME);
        std::free(selection);
        xcb_flush(compositor);
        openAndClose(true);

        xcb_disconnect(compositor); // the compositing manager ends
        openAndClose(false);
    }

    // A key held by another client is reported and left alone; a key chosen in the
    // settings applies at once.
    void keysTakenOrChanged()
    {
        xcb_connection_t* other = xcb_connect(nullptr, nullptr);
        QVERIFY(!xcb_connection_has_error(other));
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, 0xffc6); // F9
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        const auto ctrlAlt = std::uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        QVERIFY(!xcb_request_check(other, xcb_grab_key_checked(other, 1, root, ctrlAlt, keycodes[0],
                                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));

        m_settingsController->setCaptureHotKey(u"Ctrl+Alt+F9"_qs);
        QCOMPARE(m_delegate->hotKey()->status(), 10); // BadAccess
        QVERIFY(!m_delegate->hotKey()->isRegistered());
        QCOMPARE(m_settingsController->hotKeyMessage(),
                 u"Сочетание «Ctrl+Alt+F9» занято другим приложением."_qs);
        QVERIFY(m_delegate->manualCaptureHotKey()->isRegistered());

        xcb_ungrab_key(other, keycodes[0], root, ctrlAlt);
        free(keycodes);
        xcb_key_symbols_free(symbols);
        xcb_disconnect(other);

        // A key without an X form is said to be impossible; the other key stays.
        m_settingsController->setCaptureHotKey(u"Ctrl+Alt+Ü"_qs);
        QCOMPARE(m_delegate->hotKey()->status(), GlobalHotKey::unsupportedKeyStatus);
        QCOMPARE(m_settingsController->hotKeyMessage(),
                 u"Сочетание «Ctrl+Alt+Ü» нельзя назначить: выберите другое."_qs);
        QVERIFY(m_delegate->manualCaptureHotKey()->isRegistered());

        m_settingsController->setCaptureHotKey(u"Ctrl+Alt+K"_qs);
        QVERIFY(m_delegate->hotKey()->isRegistered());
        QVERIFY(m_settingsController->hotKeyMessage().isEmpty());
        m_viewModel->selectModeIndex(3);
        focusOtherApplication();
        pressKeys(u"ctrl+alt+k"_qs);
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window);
        QCOMPARE(m_viewModel->modeIndex(), 0);

        m_settingsController->setCaptureHotKey(LexorinSettings::defaultCaptureHotKey);
        QVERIFY(m_delegate->hotKey()->isRegistered());
    }

    // Text selected in another accessible application: the locator finds it, and the
    // panel opens right under it.
    void panelOpensNextToTheSelection()
    {
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_qs, u"1"_qs);
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(SELECTION_HELPER), {u"brown"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(helper.canReadLine(), 30000);
        const QStringList numbers = QString::fromUtf8(helper.readLine()).split(u' ');
        QCOMPARE(numbers.size(), 4);
        const QRectF selection(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                               numbers[3].toInt());

        std::optional<QRectF> located;
        QTRY_VERIFY_WITH_TIMEOUT((located = SelectedTextLocator::screenRect()).has_value(), 10000);
        const QRectF inQt = ScreenSpace::toQt(*located);
        QVERIFY2(
            qAbs(inQt.left() - selection.left()) <= 3 && qAbs(inQt.width() - selection.width()) <= 3 &&
                inQt.top() <= selection.center().y() && selection.center().y() <= inQt.bottom(),
            qPrintable(
                u"located %1,%2 %3x%4"_qs.arg(inQt.x()).arg(inQt.y()).arg(inQt.width()).arg(inQt.height())));

        m_localServer->enqueue({.status = 200, .body = standIn("коричневый")});
        doubleCopy(u"brown"_qs);
        QTRY_VERIFY(panel().isVisible());
        QTRY_COMPARE(panelText("quickCaptureRussianInput"), u"коричневый"_qs);
        const QRect placed = panel().panel()->geometry();
        QCOMPARE(placed.top(), qRound(inQt.bottom()) + 10);
        QVERIFY(qAbs(placed.center().x() - inQt.center().x()) <= 2);
        QCOMPARE(panel().resizeAnchor(), QuickCapturePanelGeometry::ResizeAnchor::top);
        helper.kill();
        helper.waitForFinished();
    }

    // Starting the program again brings the running window forward and ends.
    void secondStartHandsOver()
    {
        m_viewModel->selectModeIndex(3);
        focusOtherApplication();
        QProcess second;
        second.start(QStringLiteral(LEXORIN_BINARY), {});
        // The running instance answers from its event loop, so wait in one.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 60000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window);
        QCOMPARE(m_viewModel->modeIndex(), 0);
    }

    // The commands a desktop binds to its own keys (on Wayland, in place of ours) reach
    // the running instance over D-Bus, and the starting program ends.
    void quickTranslateCommandOpensManualEntryOfRunningInstance()
    {
        focusOtherApplication();
        QVERIFY(!panel().isVisible());
        QProcess command;
        command.start(QStringLiteral(LEXORIN_BINARY), {u"--quick-translate"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 60000);
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 0);
        QTRY_VERIFY(panel().isVisible());
        QVERIFY(panel().interaction()->isManualEntry());
        QTRY_COMPARE(QGuiApplication::focusWindow(), panel().panel());

        // Run again, it closes the panel, as the key does.
        command.start(QStringLiteral(LEXORIN_BINARY), {u"--quick-translate"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 60000);
        QCOMPARE(command.exitCode(), 0);
        QTRY_VERIFY(!panel().isVisible());
    }

    void showCommandBringsTheWindowForward()
    {
        m_viewModel->selectModeIndex(2);
        focusOtherApplication();
        QProcess command;
        command.start(QStringLiteral(LEXORIN_BINARY), {u"--show"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(command.state() == QProcess::NotRunning, 60000);
        QCOMPARE(command.exitStatus(), QProcess::NormalExit);
        QCOMPARE(command.exitCode(), 0);
        QTRY_COMPARE(QGuiApplication::focusWindow(), m_window);
        QCOMPARE(m_viewModel->modeIndex(), 0);
        QVERIFY(!panel().isVisible());
    }

    // With no Lexorin on the bus, the command starts one, which opens the panel's manual
    // entry. A bus of its own (nobody there owns org.lexorin.Lexorin), the same X display.
    void quickTranslateCommandStartsLexorinWhenNoneRuns()
    {
        LexorinOnItsOwnBus own;
        QVERIFY(own.start({u"--quick-translate"_qs}));

        // It became the instance later starts hand over to...
        QDBusConnection connection = QDBusConnection::connectToBus(own.busAddress(), u"commandTest"_qs);
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"commandTest"_qs); });
        QVERIFY(connection.isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(connection.interface()->isServiceRegistered(AppDelegate::busName).value(),
                                 60000);
        QCOMPARE(own.lexorin().state(), QProcess::Running);
        // ...and shows its window and the panel with the keyboard in it.
        QTRY_COMPARE_WITH_TIMEOUT(own.visibleWindows().size(), 2, 30000);
        QTRY_VERIFY(own.visibleWindows().contains(activeWindow()));
        // The command run again reaches it and closes the panel.
        const std::unique_ptr<QProcess> again = own.startAgain({u"--quick-translate"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(again->state() == QProcess::NotRunning, 60000);
        QCOMPARE(again->exitCode(), 0);
        QTRY_COMPARE(own.visibleWindows().size(), 1);
    }

    // Started hidden, as the login's autostart entry does: with no tray to come back
    // through (openbox has none) the window shows anyway; started hidden again while it
    // runs, it changes nothing and ends. A bus of its own, the same X display.
    void hiddenStartWithoutATrayShowsTheWindow()
    {
        LexorinOnItsOwnBus own;
        QVERIFY(own.start({u"--hidden"_qs}));
        QDBusConnection connection = QDBusConnection::connectToBus(own.busAddress(), u"hiddenTest"_qs);
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"hiddenTest"_qs); });
        QTRY_VERIFY_WITH_TIMEOUT(connection.interface()->isServiceRegistered(AppDelegate::busName).value(),
                                 60000);
        QTRY_COMPARE_WITH_TIMEOUT(own.visibleWindows().size(), 1, 30000);

        const std::unique_ptr<QProcess> again = own.startAgain({u"--hidden"_qs});
        QTRY_VERIFY_WITH_TIMEOUT(again->state() == QProcess::NotRunning, 60000);
        QCOMPARE(again->exitStatus(), QProcess::NormalExit);
        QCOMPARE(again->exitCode(), 0);
        QCOMPARE(own.lexorin().state(), QProcess::Running);
        QCOMPARE(own.visibleWindows().size(), 1);
    }

    // Not a test: the time from the second copy to the local translation in the panel,
    // printed when LEXORIN_CAPTURE_LATENCY_RUNS is set.
    void captureLatency()
    {
        const int runs = qEnvironmentVariableIntValue("LEXORIN_CAPTURE_LATENCY_RUNS");
        if (runs <= 0) {
            QSKIP("a measurement: set LEXORIN_CAPTURE_LATENCY_RUNS to take it");
        }
        QList<double> milliseconds;
        for (int index = 0; index < runs; ++index) {
            panel().hide();
            QTest::qWait(800);
            m_localServer->enqueue({.status = 200, .body = standIn("слово")});
            const QString word = u"word"_qs + QString::number(index);
            copyInOtherApplication(word);
            QTest::qWait(150);
            copyInOtherApplication(word);
            QElapsedTimer clock;
            clock.start();
            while (!(panel().isVisible() && panelText("quickCaptureRussianInput") == u"слово"_qs)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                QVERIFY(clock.elapsed() < 5000);
            }
            milliseconds << clock.nsecsElapsed() / 1e6;
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        // The part the selection locator takes when it finds nothing (the copying
        // application is not accessible), which every capture here paid.
        QList<double> locating;
        for (int index = 0; index < runs; ++index) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!SelectedTextLocator::screenRect());
            locating << clock.nsecsElapsed() / 1e6;
        }
        std::sort(locating.begin(), locating.end());
        qInfo("selection locator finding nothing, %d runs: median %.1f ms, max %.1f ms", runs,
              locating[locating.size() / 2], locating.last());
        qInfo("second copy -> local translation shown, %d runs: median %.1f ms, min %.1f ms, max %.1f ms",
              runs, milliseconds[milliseconds.size() / 2], milliseconds.first(), milliseconds.last());
    }
};

int main(int argc, char* argv[])
{
    // The test session's X display with its window manager, not the offscreen platform.
    const QByteArray display = qgetenv("LEXORIN_TEST_DISPLAY");
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    CaptureDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_capturedesktop.moc"
