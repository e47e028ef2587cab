#include "AppDelegate.h"

#include "LexorinViewModel.h"
#include "SelectedTextLocator.h"
#include "SettingsController.h"
#include "X11GlobalShortcuts.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickWindow>

namespace {

const QString objectPath = QStringLiteral("/org/lexorin/Lexorin");
// How long a start waits for the running instance to carry out its command.
constexpr int answerTimeout = 30000;

Q_LOGGING_CATEGORY(lcInstance, "lexorin.instance")

} // namespace

AppDelegate::AppDelegate(LexorinViewModel& model, SettingsController& settingsController, QQmlEngine& engine,
                         QUrl panelSource, LexorinSettings settings, QObject* parent)
    : QObject(parent), m_model(model), m_settingsController(settingsController), m_engine(engine),
      m_panelSource(std::move(panelSource)), m_settings(std::move(settings)),
      m_shortcutsBackend(GlobalShortcuts::backendFor(QGuiApplication::platformName()))
{
    // A key changed in the settings window applies at once.
    connect(&m_settingsController, &SettingsController::changed, this, [this] {
        if (m_shortcuts && (m_settings.captureHotKey() != m_captureKeyText ||
                            m_settings.quickTranslateHotKey() != m_quickTranslateKeyText)) {
            attachHotKeys();
        }
    });
}

AppDelegate::~AppDelegate()
{
    // The panel's window lives in the engine's scene; let it go before the keys.
    m_quickCapturePanel.reset();
}

bool AppDelegate::isInstanceRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(busName).value();
}

AppDelegate::Handover AppDelegate::activateRunningInstance(Command command)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(busName).value()) {
        return Handover::noInstance;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(busName, objectPath, busName,
                                       command == Command::quickTranslate ? QStringLiteral("quickTranslate")
                                                                          : QStringLiteral("showCapture"));
    // This start is the one that becomes the instance when none answers; the bus must not
    // start another through the installed D-Bus service.
    call.setAutoStartService(false);
    // An instance that has just started answers once its window is up, which can take a while
    // on a busy machine: wait for it rather than start a second one.
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerTimeout);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return Handover::done;
    }
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")) {
        // It ended between the question and the call.
        return Handover::noInstance;
    }
    qCWarning(lcInstance).noquote() << "The running instance did not answer:" << reply.errorName()
                                    << reply.errorMessage();
    return Handover::failed;
}

void AppDelegate::perform(Command command)
{
    if (command == Command::quickTranslate) {
        toggleManual();
    } else {
        showCapture();
    }
}

bool AppDelegate::registerRunningInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.registerService(busName) &&
           bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
}

void AppDelegate::setMainWindow(QQuickWindow* window)
{
    m_window = window;
    if (!m_window) {
        return;
    }
    if (m_window->isVisible()) {
        ensureQuickCapturePanel();
    }
    connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) {
            ensureQuickCapturePanel();
        }
    });
}

void AppDelegate::applicationDidFinishLaunching()
{
    attachHotKeys();
    m_doubleCopyMonitor = std::make_unique<GlobalDoubleCopyMonitor>(
        QGuiApplication::clipboard(), [this](const QString& text) { handleDoubleCopy(text); });
    m_doubleCopyMonitor->start();
}

GlobalHotKey* AppDelegate::hotKey() const
{
    const auto* x11 = qobject_cast<const X11GlobalShortcuts*>(m_shortcuts.get());
    return x11 ? x11->key(captureHotKeyID) : nullptr;
}

GlobalHotKey* AppDelegate::manualCaptureHotKey() const
{
    const auto* x11 = qobject_cast<const X11GlobalShortcuts*>(m_shortcuts.get());
    return x11 ? x11->key(quickTranslateHotKeyID) : nullptr;
}

std::vector<GlobalShortcut> AppDelegate::requestedShortcuts()
{
    m_captureKeyText = m_settings.captureHotKey();
    m_quickTranslateKeyText = m_settings.quickTranslateHotKey();
    std::vector<GlobalShortcut> keys;
    keys.push_back({captureHotKeyID, QStringLiteral("show-capture"),
                    QStringLiteral("Открыть Lexorin на вкладке «Добавить»"), m_captureKeyText,
                    QStringLiteral("lexorin --show"), [this] {
                        showCapture();
                    }});
    keys.push_back({quickTranslateHotKeyID, QStringLiteral("quick-translate"),
                    QStringLiteral("Быстрый перевод у курсора"), m_quickTranslateKeyText,
                    QStringLiteral("lexorin --quick-translate"), [this] {
                        toggleManual();
                    }});
    return keys;
}

void AppDelegate::attachHotKeys()
{
    if (!m_shortcuts || m_shortcuts->backend() != m_shortcutsBackend) {
        useShortcuts(GlobalShortcuts::create(m_shortcutsBackend));
    }
    m_shortcuts->bind(requestedShortcuts());
}

void AppDelegate::useShortcuts(std::unique_ptr<GlobalShortcuts> backend)
{
    if (m_shortcuts) {
        // It may be the sender of the signal that led here.
        m_shortcuts->disconnect(this);
        m_shortcuts.release()->deleteLater();
    }
    m_shortcuts = std::move(backend);
    connect(m_shortcuts.get(), &GlobalShortcuts::messageChanged, this, &AppDelegate::updateHotKeyMessage);
    // The portal found it cannot bind the keys (absent, refused): the desktop's own
    // settings are left, and the settings window says how.
    connect(
        m_shortcuts.get(), &GlobalShortcuts::unavailable, this,
        [this] {
            m_shortcutsBackend = GlobalShortcuts::Backend::none;
            useShortcuts(GlobalShortcuts::create(m_shortcutsBackend));
            m_shortcuts->bind(requestedShortcuts());
        },
        Qt::QueuedConnection);
    updateHotKeyMessage();
}

void AppDelegate::updateHotKeyMessage()
{
    m_settingsController.setHotKeys(GlobalShortcuts::backendName(m_shortcuts->backend()),
                                    m_shortcuts->message());
}

void AppDelegate::showCapture()
{
    if (!m_window) {
        return;
    }
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    QMetaObject::invokeMethod(m_window, "focusCapture");
}

void AppDelegate::toggleManual()
{
    // Asked from outside (the key, the desktop's action) before the window was first shown.
    if (m_window) {
        ensureQuickCapturePanel();
    }
    if (m_quickCapturePanel) {
        m_quickCapturePanel->toggleManual();
    }
}

void AppDelegate::handleDoubleCopy(const QString& text)
{
    const std::optional<QRectF> selection = SelectedTextLocator::screenRect();
    if (m_quickCapturePanel) {
        m_quickCapturePanel->show(text, selection);
    }
}

void AppDelegate::ensureQuickCapturePanel()
{
    if (!m_quickCapturePanel) {
        m_quickCapturePanel =
            std::make_unique<QuickCapturePanelController>(m_model, m_engine, m_panelSource, m_settings);
    }
}
