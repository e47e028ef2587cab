#include "AppDelegate.h"

#include "LexorinViewModel.h"
#include "SelectedTextLocator.h"
#include "SettingsController.h"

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
      m_panelSource(std::move(panelSource)), m_settings(std::move(settings))
{
    // A key changed in the settings window applies at once.
    connect(&m_settingsController, &SettingsController::changed, this, [this] {
        if (m_hotKey && (m_settings.captureHotKey() != m_captureKeyText ||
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

void AppDelegate::attachHotKeys()
{
    m_hotKey.reset();
    m_manualCaptureHotKey.reset();
    m_captureKeyText = m_settings.captureHotKey();
    m_quickTranslateKeyText = m_settings.quickTranslateHotKey();
    m_hotKey =
        std::make_unique<GlobalHotKey>(QKeySequence::fromString(m_captureKeyText, QKeySequence::PortableText),
                                       captureHotKeyID, [this] { showCapture(); });
    m_manualCaptureHotKey = std::make_unique<GlobalHotKey>(
        QKeySequence::fromString(m_quickTranslateKeyText, QKeySequence::PortableText), quickTranslateHotKeyID,
        [this] { toggleManual(); });
    updateHotKeyMessage();
}

void AppDelegate::updateHotKeyMessage()
{
    QStringList problems;
    const auto describe = [&problems](const GlobalHotKey& key, const QString& text) {
        if (key.status() == GlobalHotKey::unsupportedKeyStatus) {
            problems << QStringLiteral("Сочетание «%1» нельзя назначить: выберите другое.").arg(text);
        } else if (key.status() == GlobalHotKey::noDisplayStatus) {
            problems
                << QStringLiteral(
                       "Сочетание «%1» не работает: системные сочетания клавиш доступны только в сеансе X11.")
                       .arg(text);
        } else if (key.status() != 0) {
            problems << QStringLiteral("Сочетание «%1» занято другим приложением.").arg(text);
        }
    };
    describe(*m_hotKey, m_captureKeyText);
    describe(*m_manualCaptureHotKey, m_quickTranslateKeyText);
    m_settingsController.setHotKeyMessage(problems.join(QLatin1Char('\n')));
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
