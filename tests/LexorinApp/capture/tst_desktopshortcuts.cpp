#include "AppDelegate.h"
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "NoGlobalShortcuts.h"
#include "PortalGlobalShortcuts.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "SymbolIcons.h"
#include "store/JSONCardStore.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

// A shortcut as the stand-in reads it off the bus: (sa{sv}), marshalled on its own so
// that a mistake in the application's marshalling shows.
struct StandInShortcut {
    QString id;
    QVariantMap properties;
};

// Writes the id, then the property map, inside one structure; the reading operator below mirrors
// it field for field. Both need the qDBusRegisterMetaType calls in initTestCase before a list of
// these can cross the bus.
QDBusArgument& operator<<(QDBusArgument& argument, const StandInShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(StandInShortcut)

namespace {

const QString desktopPath = u"/org/freedesktop/portal/desktop"_qs;

// A stand-in for the desktop portal's global shortcuts, on a bus connection of its own
// under the portal's name: each method answers with a Request object path built from
// the caller's unique name and its handle_token, and the outcome comes as that
// Request's Response signal.
class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")

public:
    // Set per test before the application starts. It decides which Response code a method sends: 0
    // for success, 1 for cancelled and 2 for any other end, the codes of the portal's Request
    // interface.
    enum class Mode {
        binds,          // a session without keys: they are bound by BindShortcuts
        keepsSession,   // Plasma 5.27: the keys given to CreateSession are the session's
        cancelsSession, // the learner refuses at CreateSession
        cancelsBinding, // the learner refuses at BindShortcuts
        failsBinding,   // the desktop fails at BindShortcuts
    };

    Mode mode = Mode::binds;
    // Sends the Response before the method's reply, as a fast portal can.
    bool answersBeforeReply = false;

    // Method names in the order they arrived, compared by the tests as whole lists.
    QStringList calls;
    // The caller's unique bus name, used to build the session path and compared with the
    // application's own connection.
    QString caller;
    QVariantMap sessionOptions;
    // The session path handed out by the last CreateSession; ListShortcuts and BindShortcuts
    // answer any other handle with code 2, and press uses this path by default.
    QString session;
    QMap<QString, QVariantMap> boundShortcuts; // what BindShortcuts was given

    explicit PortalStandIn(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // The desktop's key for a shortcut was pressed.
    void press(const QString& id, const QString& inSession = {})
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            desktopPath, u"org.freedesktop.portal.GlobalShortcuts"_qs, u"Activated"_qs);
        signal << QVariant::fromValue(QDBusObjectPath(inSession.isEmpty() ? session : inSession)) << id
               << qulonglong(1234) << QVariantMap();
        QVERIFY(m_bus.send(signal));
    }

public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options)
    {
        calls << u"CreateSession"_qs;
        // message() from QDBusContext is the incoming call, so its service is the application's
        // unique name, of the form :1.42.
        caller = message().service();
        sessionOptions = options;
        // Example: caller :1.42 with the token lexorin gives the path ending in
        // /session/1_42/lexorin.
        session = desktopPath + u"/session/"_qs + escapedCaller() + u'/' +
                  options.value(u"session_handle_token"_qs).toString();
        if (mode == Mode::cancelsSession) {
            return respond(options, 1, {});
        }
        // In this mode the keys passed in the options become the session's keys at once, so a
        // later ListShortcuts reports them; for this mode the test expects no BindShortcuts call.
        if (mode == Mode::keepsSession) {
            const auto given =
                qdbus_cast<QList<StandInShortcut>>(options.value(u"shortcuts"_qs).value<QDBusArgument>());
            for (const StandInShortcut& shortcut : given) {
                m_sessionKeys.insert(shortcut.id, shortcut.properties);
            }
        }
        // The portal's own form: the session handle as a string.
        return respond(options, 0, {{u"session_handle"_qs, session}});
    }

    QDBusObjectPath ListShortcuts(const QDBusObjectPath& sessionHandle, const QVariantMap& options)
    {
        calls << u"ListShortcuts"_qs;
        if (sessionHandle.path() != session) {
            return respond(options, 2, {});
        }
        // Lists whatever the session holds: keys kept from CreateSession or bound earlier.
        QList<StandInShortcut> listed;
        for (auto it = m_sessionKeys.cbegin(); it != m_sessionKeys.cend(); ++it) {
            listed.append({it.key(), it.value()});
        }
        return respond(options, 0, {{u"shortcuts"_qs, QVariant::fromValue(listed)}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath& sessionHandle,
                                  const QList<StandInShortcut>& shortcuts, const QString& /*parentWindow*/,
                                  const QVariantMap& options)
    {
        calls << u"BindShortcuts"_qs;
        // A failing binding and a wrong session both end with code 2; a cancelled binding ends
        // with 1 and no shortcuts.
        if (sessionHandle.path() != session || mode == Mode::failsBinding) {
            return respond(options, 2, {});
        }
        if (mode == Mode::cancelsBinding) {
            return respond(options, 1, {});
        }
        QList<StandInShortcut> bound;
        // Each shortcut is recorded for the tests and for later ListShortcuts calls, and is
        // answered with trigger_description set to its preferred trigger.
        for (const StandInShortcut& shortcut : shortcuts) {
            boundShortcuts.insert(shortcut.id, shortcut.properties);
            m_sessionKeys.insert(shortcut.id, shortcut.properties);
            QVariantMap properties = shortcut.properties;
            properties.insert(u"trigger_description"_qs, properties.value(u"preferred_trigger"_qs));
            bound.append({shortcut.id, properties});
        }
        return respond(options, 0, {{u"shortcuts"_qs, QVariant::fromValue(bound)}});
    }

private:
    // Drops the leading colon of the unique name and turns dots into underscores: :1.42 becomes
    // 1_42, the form requestPaths expects.
    QString escapedCaller() const { return caller.mid(1).replace(u'.', u'_'); }

    // Returns the Request path at once and sends the outcome as that path's Response signal. The
    // path uses the current call's sender, so this runs only from a slot that answers a bus call.
    QDBusObjectPath respond(const QVariantMap& options, uint code, const QVariantMap& results)
    {
        const QDBusObjectPath request(desktopPath + u"/request/"_qs +
                                      message().service().mid(1).replace(u'.', u'_') + u'/' +
                                      options.value(u"handle_token"_qs).toString());
        QDBusMessage response =
            QDBusMessage::createSignal(request.path(), u"org.freedesktop.portal.Request"_qs, u"Response"_qs);
        response << code << results;
        // setDelayedReply keeps QtDBus from sending the slot's return value itself, so the
        // Response goes out first and the reply is sent by hand right after it.
        if (answersBeforeReply) {
            setDelayedReply(true);
            m_bus.send(response);
            m_bus.send(message().createReply(QVariant::fromValue(request)));
        } else {
            QTimer::singleShot(20ms, this, [bus = m_bus, response]() mutable { bus.send(response); });
        }
        return request;
    }

    QDBusConnection m_bus;
    // Keys the session holds, filled by CreateSession in keepsSession mode or by BindShortcuts,
    // and read by ListShortcuts.
    QMap<QString, QVariantMap> m_sessionKeys;
};

} // namespace

// The system-wide keys' back-ends as chosen for a session, the portal against a
// stand-in on the test session's bus, and what the settings window is told.
class DesktopShortcutsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    // A plain member, so one presenter serves every test; the objects behind pointers are rebuilt
    // by init.
    CapturePresenter m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Taken from the engine's root objects, so it lives only as long as m_engine.
    QQuickWindow* m_window = nullptr;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<PortalStandIn> m_portal;
    bool m_portalRegistered = false;

    // Each call makes a new settings object over the same file in the test's temporary folder, so
    // every part reads the same stored values.
    LexorinSettings settings() const { return LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)); }

    void startPortal(PortalStandIn::Mode mode, bool answersBeforeReply)
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"portalStandIn"_qs);
        // A failed QVERIFY here returns from this helper only; the failure is still recorded, but
        // the calling test goes on.
        QVERIFY(bus.isConnected());
        m_portal = std::make_unique<PortalStandIn>(bus);
        m_portal->mode = mode;
        m_portal->answersBeforeReply = answersBeforeReply;
        QVERIFY(bus.registerObject(desktopPath, m_portal.get(), QDBusConnection::ExportAllSlots));
        // The service name is registered after the object, so once the name can be found the
        // object is there to answer.
        QVERIFY(bus.registerService(PortalGlobalShortcuts::service));
        m_portalRegistered = true;
    }

    // The application as it starts in a Wayland session.
    void startOnWayland()
    {
        m_delegate = std::make_unique<AppDelegate>(*m_viewModel, *m_settingsController, *m_engine,
                                                   screenUrl(u"QuickCapturePopoverView.qml"), settings());
        m_delegate->setMainWindow(m_window);
        // The back-end is set before applicationDidFinishLaunching; the platform name wayland
        // selects the portal, as backendForSession checks.
        m_delegate->useShortcutsBackend(GlobalShortcuts::backendFor(u"wayland"_qs));
        m_delegate->applicationDidFinishLaunching();
        QVERIFY(m_delegate->quickCapturePanel());
    }

    PortalGlobalShortcuts* portalBackend() const
    {
        return qobject_cast<PortalGlobalShortcuts*>(m_delegate->globalShortcuts());
    }

private slots:
    void initTestCase()
    {
        qDBusRegisterMetaType<StandInShortcut>();
        qDBusRegisterMetaType<QList<StandInShortcut>>();
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY2(
            !QDBusConnection::sessionBus().interface()->isServiceRegistered(PortalGlobalShortcuts::service),
            "a desktop portal runs on the test session's bus");
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        // The card store writes into the temporary folder; the three translators answer fixed
        // words and the other services are fakes.
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{
                std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs)),
                FakeTranslator::answering(u"яблоко"_qs), FakeTranslator::answering(u"яблочко"_qs),
                FakeTranslator::answering(u"яблоко (AI)"_qs), std::make_shared<FakeExampleGenerator>(),
                std::make_shared<FakeDeckGenerator>(), std::make_shared<FakeBackendSync>()},
            settings());
        SymbolIcons::useIconTheme();
        m_engine = std::make_unique<QQmlApplicationEngine>();
        m_settingsController = std::make_unique<SettingsController>(settings());
        prepareScreenEngine(*m_engine, *m_viewModel, m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        // ContentView.qml must yield exactly one root object, and that object is taken as the main
        // window.
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().constFirst());
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        // The delegate goes first because it was given references to the view model, the settings
        // controller and the engine, which are reset after it.
        m_delegate.reset();
        if (m_portalRegistered) {
            QDBusConnection bus(u"portalStandIn"_qs);
            bus.unregisterService(PortalGlobalShortcuts::service);
            bus.unregisterObject(desktopPath);
            m_portalRegistered = false;
        }
        m_portal.reset();
        QDBusConnection::disconnectFromBus(u"portalStandIn"_qs);
        m_engine.reset();
        m_viewModel.reset();
    }

    void backendForSession_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<GlobalShortcuts::Backend>("backend");
        // xcb maps to X11 and both Wayland names map to the portal; any other platform gets none.
        // create must give an object that reports the same back-end.
        QTest::newRow("X11, also XWayland") << u"xcb"_qs << GlobalShortcuts::Backend::x11;
        QTest::newRow("Wayland") << u"wayland"_qs << GlobalShortcuts::Backend::portal;
        QTest::newRow("Wayland with EGL") << u"wayland-egl"_qs << GlobalShortcuts::Backend::portal;
        QTest::newRow("no display") << u"offscreen"_qs << GlobalShortcuts::Backend::none;
        QTest::newRow("another platform") << u"eglfs"_qs << GlobalShortcuts::Backend::none;
    }

    void backendForSession()
    {
        QFETCH(QString, platform);
        QFETCH(GlobalShortcuts::Backend, backend);
        QCOMPARE(GlobalShortcuts::backendFor(platform), backend);
        QCOMPARE(GlobalShortcuts::create(backend)->backend(), backend);
    }

    void preferredTriggers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("trigger");
        // Modifiers come out upper case with Meta as LOGO, and the key in lower case or by its
        // name, such as slash; a key with no such name, a sequence of two chords or an empty key
        // gives an empty trigger.
        QTest::newRow("window") << u"Ctrl+Alt+Space"_qs << u"CTRL+ALT+space"_qs;
        QTest::newRow("quick translation") << u"Ctrl+Alt+Shift+Space"_qs << u"CTRL+ALT+SHIFT+space"_qs;
        QTest::newRow("letter") << u"Ctrl+Alt+K"_qs << u"CTRL+ALT+k"_qs;
        QTest::newRow("Super and a function key") << u"Meta+F9"_qs << u"LOGO+F9"_qs;
        QTest::newRow("punctuation") << u"Ctrl+Shift+/"_qs << u"CTRL+SHIFT+slash"_qs;
        QTest::newRow("a key without a name") << u"Ctrl+Alt+Ü"_qs << QString();
        QTest::newRow("two keys in a row") << u"Ctrl+K, Ctrl+L"_qs << QString();
        QTest::newRow("nothing") << QString() << QString();
    }

    void preferredTriggers()
    {
        QFETCH(QString, key);
        QFETCH(QString, trigger);
        QCOMPARE(PortalGlobalShortcuts::preferredTrigger(key), trigger);
    }

    void requestPaths()
    {
        // The unique name :1.42 loses its colon, and its dot becomes an underscore.
        QCOMPARE(PortalGlobalShortcuts::requestPath(u":1.42"_qs, u"lexorin7"_qs),
                 u"/org/freedesktop/portal/desktop/request/1_42/lexorin7"_qs);
    }

    void portalBindsTheKeys_data()
    {
        QTest::addColumn<PortalStandIn::Mode>("mode");
        QTest::addColumn<bool>("answersBeforeReply");
        QTest::addColumn<QStringList>("calls");
        // Three calls when the keys must be bound; in keepsSession mode the listed keys are
        // already there, so that row expects no BindShortcuts.
        const QStringList bindingCalls{u"CreateSession"_qs, u"ListShortcuts"_qs, u"BindShortcuts"_qs};
        QTest::newRow("bound by BindShortcuts") << PortalStandIn::Mode::binds << false << bindingCalls;
        QTest::newRow("answers before the reply") << PortalStandIn::Mode::binds << true << bindingCalls;
        QTest::newRow("kept from the session's options (Plasma 5.27)")
            << PortalStandIn::Mode::keepsSession << false
            << QStringList{u"CreateSession"_qs, u"ListShortcuts"_qs};
    }

    void portalBindsTheKeys()
    {
        QFETCH(PortalStandIn::Mode, mode);
        QFETCH(bool, answersBeforeReply);
        QFETCH(QStringList, calls);
        startPortal(mode, answersBeforeReply);
        startOnWayland();
        QCOMPARE(m_delegate->globalShortcuts()->backend(), GlobalShortcuts::Backend::portal);
        // Binding goes through bus replies and Response signals, so the test polls until the
        // back-end reports that it is bound.
        QTRY_VERIFY(portalBackend() && portalBackend()->isBound());
        QCOMPARE(m_portal->calls, calls);

        // The session: our fixed token, both keys with their descriptions and triggers.
        QCOMPARE(m_portal->caller, QDBusConnection::sessionBus().baseService());
        QCOMPARE(m_portal->sessionOptions.value(u"session_handle_token"_qs).toString(), u"lexorin"_qs);
        QCOMPARE(portalBackend()->sessionHandle(), m_portal->session);
        QMap<QString, QVariantMap> expected{
            {u"show-capture"_qs,
             {{u"description"_qs, u"Открыть Lexorin на вкладке «Добавить»"_qs},
              {u"preferred_trigger"_qs, u"CTRL+ALT+space"_qs}}},
            {u"quick-translate"_qs,
             {{u"description"_qs, u"Быстрый перевод у курсора"_qs},
              {u"preferred_trigger"_qs, u"CTRL+ALT+SHIFT+space"_qs}}}};
        // Both keys must be offered in the CreateSession options in every mode; only in binds mode
        // does the test also check what BindShortcuts received.
        QMap<QString, QVariantMap> inSession;
        for (const StandInShortcut& shortcut : qdbus_cast<QList<StandInShortcut>>(
                 m_portal->sessionOptions.value(u"shortcuts"_qs).value<QDBusArgument>())) {
            inSession.insert(shortcut.id, shortcut.properties);
        }
        QCOMPARE(inSession, expected);
        if (mode == PortalStandIn::Mode::binds) {
            QCOMPARE(m_portal->boundShortcuts, expected);
        }
        QCOMPARE(m_settingsController->hotKeyBackend(), u"portal"_qs);
        QCOMPARE(m_settingsController->hotKeyMessage(), QString());

        // The desktop's keys: the quick translation opens the manual entry and closes it...
        QVERIFY(!m_delegate->quickCapturePanel()->isVisible());
        // The same key twice: the first press opens the panel in manual entry, the second closes
        // it.
        m_portal->press(u"quick-translate"_qs);
        QTRY_VERIFY(m_delegate->quickCapturePanel()->isVisible());
        QVERIFY(m_delegate->quickCapturePanel()->interaction()->isManualEntry());
        m_portal->press(u"quick-translate"_qs);
        QTRY_VERIFY(!m_delegate->quickCapturePanel()->isVisible());
        // ...and the other brings the window forward on the add tab.
        m_viewModel->selectModeIndex(3);
        m_window->hide();
        m_portal->press(u"show-capture"_qs);
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(m_viewModel->modeIndex(), 0);
        // Another session's key is not ours.
        m_viewModel->selectModeIndex(3);
        m_portal->press(u"quick-translate"_qs, desktopPath + u"/session/1_1/other"_qs);
        m_portal->press(u"show-capture"_qs, desktopPath + u"/session/1_1/other"_qs);
        QTest::qWait(200);
        QVERIFY(!m_delegate->quickCapturePanel()->isVisible());
        QCOMPARE(m_viewModel->modeIndex(), 3);
    }

    // A key chosen in the settings goes to the desktop as the new preferred trigger.
    void changedKeyIsBoundAgain()
    {
        startPortal(PortalStandIn::Mode::binds, false);
        startOnWayland();
        QTRY_VERIFY(portalBackend() && portalBackend()->isBound());
        m_portal->calls.clear();
        // Changing the key drops the binding at once, before any new session exists.
        m_settingsController->setCaptureHotKey(u"Ctrl+Alt+K"_qs);
        QVERIFY(!portalBackend()->isBound());
        QTRY_VERIFY(portalBackend()->isBound());
        // Rebinding starts over with a new CreateSession, and the new key arrives as CTRL+ALT+k.
        QCOMPARE(m_portal->calls.first(), u"CreateSession"_qs);
        QCOMPARE(m_portal->boundShortcuts.value(u"show-capture"_qs).value(u"preferred_trigger"_qs).toString(),
                 u"CTRL+ALT+k"_qs);
        // The key that did not change still works in the new session.
        m_portal->press(u"quick-translate"_qs);
        QTRY_VERIFY(m_delegate->quickCapturePanel()->isVisible());
    }

    // A portal that refuses, fails or is not there leaves no keys: the settings window
    // tells the learner to bind the commands in the desktop's settings.
    void withoutThePortalTheDesktopBindsTheCommands_data()
    {
        QTest::addColumn<bool>("portalRuns");
        QTest::addColumn<PortalStandIn::Mode>("mode");
        QTest::newRow("no portal") << false << PortalStandIn::Mode::binds;
        QTest::newRow("session cancelled") << true << PortalStandIn::Mode::cancelsSession;
        QTest::newRow("binding cancelled") << true << PortalStandIn::Mode::cancelsBinding;
        QTest::newRow("binding failed") << true << PortalStandIn::Mode::failsBinding;
    }

    void withoutThePortalTheDesktopBindsTheCommands()
    {
        QFETCH(bool, portalRuns);
        QFETCH(PortalStandIn::Mode, mode);
        if (portalRuns) {
            startPortal(mode, false);
        }
        startOnWayland();
        // The fallback to no back-end happens after the portal's answer, so the test polls for it.
        QTRY_COMPARE(m_delegate->globalShortcuts()->backend(), GlobalShortcuts::Backend::none);
        QCOMPARE(m_settingsController->hotKeyBackend(), u"none"_qs);
        QCOMPARE(m_settingsController->hotKeyMessage(), NoGlobalShortcuts::explanation);
        QVERIFY(m_delegate->globalShortcuts()->needsDesktopBinding());
        if (portalRuns) {
            // Whatever the portal sends now runs nothing.
            m_portal->press(u"quick-translate"_qs);
            QTest::qWait(200);
            QVERIFY(!m_delegate->quickCapturePanel()->isVisible());
        }
        // A key changed later stays with the desktop.
        m_settingsController->setCaptureHotKey(u"Ctrl+Alt+K"_qs);
        // After the fallback, a new key leaves the back-end at none and the message unchanged.
        QCOMPARE(m_delegate->globalShortcuts()->backend(), GlobalShortcuts::Backend::none);
        QCOMPARE(m_settingsController->hotKeyMessage(), NoGlobalShortcuts::explanation);
    }
};

QTEST_MAIN(DesktopShortcutsTest)
#include "tst_desktopshortcuts.moc"
