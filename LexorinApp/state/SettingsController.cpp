/*
 * Gives the settings screen its values: plain settings go straight to LexorinSettings and emit
 * changed, while the login autostart and the two secrets are read and written on the global thread
 * pool from coroutines. Each coroutine holds the controller as a QPointer and stops if the
 * controller was destroyed while the worker ran; otherwise it updates the cached fields and emits
 * a change signal and then a completion signal. Autostart writes are serialized, and a request
 * that arrives during a write is remembered and replayed when the write ends. Secrets are loaded
 * once, through the functions in SecretStores, which desktop() binds to the desktop key stores.
 */
#include "SettingsController.h"

#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "codex/CodexExecutableLocator.h"
#include "common/Graphemes.h"
#include "common/LexorinError.h"
#include "common/WorkerThread.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <utility>

#include <QCoroFuture>

namespace {

// Runs a secret-store write on a worker thread; the future holds the failure's text,
// empty on success.
QFuture<QString> writeAside(std::function<void(const QString&)> save, QString value)
{
    // The lambda owns copies of the save function and the value because it runs after the caller
    // has returned; only LexorinError is turned into text.
    return runOnWorkerThread<QString>(*QThreadPool::globalInstance(),
                                      [save = std::move(save), value = std::move(value)] {
                                          try {
                                              save(value);
                                              return QString();
                                          } catch (const LexorinError& error) {
                                              return error.description();
                                          }
                                      });
}

} // namespace

SettingsController::SecretStores SettingsController::SecretStores::desktop()
{
    return {&DeepLAPIKeyStore::load, &DeepLAPIKeyStore::save, &BackendAPIKeyStore::load,
            &BackendAPIKeyStore::save};
}

SettingsController::SettingsController(LexorinSettings settings, QObject* parent)
    : SettingsController(std::move(settings), SecretStores::desktop(), parent)
{
}

SettingsController::SettingsController(LexorinSettings settings, SecretStores secrets, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_secrets(std::move(secrets))
{
}

QString SettingsController::localTranslationURL() const
{
    // Any stored value wins, even an empty string; the default is used only when the key is
    // absent.
    return m_settings.storedValue(LexorinSettings::localTranslationBaseURLKey)
        .value_or(LexorinSettings::defaultLocalTranslationBaseURL)
        .toString();
}

void SettingsController::setLocalTranslationURL(const QString& url)
{
    m_settings.setStoredValue(LexorinSettings::localTranslationBaseURLKey, url);
    emit changed();
}

QString SettingsController::speechRecognitionURL() const
{
    // With no stored value the speech recognition URL is empty.
    return m_settings.storedValue(LexorinSettings::speechRecognitionURLKey).value_or(QString()).toString();
}

void SettingsController::setSpeechRecognitionURL(const QString& url)
{
    m_settings.setStoredValue(LexorinSettings::speechRecognitionURLKey, url);
    emit changed();
}

QString SettingsController::backendURL() const
{
    return m_settings.storedValue(LexorinSettings::backendBaseURLKey)
        .value_or(LexorinSettings::hostedBackendURL())
        .toString();
}

void SettingsController::setBackendURL(const QString& url)
{
    m_settings.setStoredValue(LexorinSettings::backendBaseURLKey, url);
    emit changed();
}

QString SettingsController::contextPrompt() const
{
    return m_settings.storedValue(LexorinSettings::translationContextPromptKey)
        .value_or(LexorinSettings::defaultTranslationContext())
        .toString();
}

void SettingsController::setContextPrompt(const QString& prompt)
{
    m_settings.setStoredValue(LexorinSettings::translationContextPromptKey, prompt);
    emit changed();
}

int SettingsController::contextLength() const
{
    // The length is the Graphemes::count of the prompt as the getter returns it, so the default
    // prompt is measured when none is stored.
    return int(Graphemes::count(contextPrompt()));
}

void SettingsController::setEnglishVoiceLocale(const QString& locale)
{
    m_settings.setStoredValue(LexorinSettings::englishVoiceLocaleKey, locale);
    emit changed();
}

void SettingsController::setAppearance(const QString& appearance)
{
    m_settings.setStoredValue(LexorinSettings::appearanceKey, appearance);
    emit changed();
}

void SettingsController::setMainWindowStaysOnTop(bool staysOnTop)
{
    m_settings.setStoredValue(LexorinSettings::mainWindowStaysOnTopKey, staysOnTop);
    emit changed();
}

void SettingsController::setVoiceRate(double rate)
{
    m_settings.setStoredValue(LexorinSettings::voiceRateKey, rate);
    emit changed();
}

void SettingsController::setCaptureHotKey(const QString& key)
{
    m_settings.setStoredValue(LexorinSettings::captureHotKeyKey, key);
    emit changed();
}

void SettingsController::setQuickTranslateHotKey(const QString& key)
{
    m_settings.setStoredValue(LexorinSettings::quickTranslateHotKeyKey, key);
    emit changed();
}

void SettingsController::setHotKeyMessage(const QString& message)
{
    // Emits only on a real change.
    if (message != m_hotKeyMessage) {
        m_hotKeyMessage = message;
        emit hotKeyMessageChanged();
    }
}

void SettingsController::setHotKeys(const QString& backend, const QString& message)
{
    // The backend and the message share one signal, which fires when either of them changes.
    if (backend != m_hotKeyBackend || message != m_hotKeyMessage) {
        m_hotKeyBackend = backend;
        m_hotKeyMessage = message;
        emit hotKeyMessageChanged();
    }
}

void SettingsController::loadAutostart()
{
    // A copy of m_autostart goes into the coroutine, so the worker never touches the controller.
    readAutostart(this, m_autostart);
}

QCoro::Task<void> SettingsController::readAutostart(QPointer<SettingsController> self,
                                                    LoginAutostart autostart)
{
    QFuture<bool> read = runOnWorkerThread<bool>(*QThreadPool::globalInstance(),
                                                 [autostart] { return autostart.isEnabled(); });
    const bool enabled = co_await read;
    if (!self) {
        co_return;
    }
    // While a write runs, the read result is ignored so that a stale disk state cannot override
    // the value being written; autostartLoaded fires either way.
    if (!self->m_autostartWriting && enabled != self->m_startsAtLogin) {
        self->m_startsAtLogin = enabled;
        emit self->autostartChanged();
    }
    emit self->autostartLoaded();
}

void SettingsController::setStartsAtLogin(bool on)
{
    // A request during a write only records the latest wish, so toggling on, off and on during one
    // write leads to a single follow-up write for on.
    if (m_autostartWriting) {
        m_autostartWanted = on;
        return;
    }
    m_autostartWriting = true;
    writeAutostart(this, m_autostart, on);
}

QCoro::Task<void> SettingsController::writeAutostart(QPointer<SettingsController> self,
                                                     LoginAutostart autostart, bool on)
{
    // The worker returns the error text instead of throwing, and an empty text means success.
    QFuture<QString> write = runOnWorkerThread<QString>(*QThreadPool::globalInstance(), [autostart, on] {
        try {
            on ? autostart.enable() : autostart.disable();
            return QString();
        } catch (const LexorinError& error) {
            return error.description();
        }
    });
    const QString failure = co_await write;
    if (!self) {
        co_return;
    }
    // The cached flag changes only on success. The message is replaced on every write, so a
    // success clears an earlier failure's text.
    if (failure.isEmpty()) {
        self->m_startsAtLogin = on;
    }
    self->m_autostartMessage = failure;
    // The writing flag is cleared before the replay so that setStartsAtLogin starts a new write
    // instead of queuing again; std::exchange empties the wish before that.
    self->m_autostartWriting = false;
    emit self->autostartChanged();
    emit self->autostartSaved();
    if (const std::optional<bool> wanted = std::exchange(self->m_autostartWanted, std::nullopt)) {
        self->setStartsAtLogin(*wanted);
    }
}

void SettingsController::restoreDefaultContext()
{
    setContextPrompt(LexorinSettings::defaultTranslationContext());
}

QString SettingsController::codexExecutablePath() const
{
    // The lookup runs against the process environment on every call and returns an empty text when
    // nothing is found.
    return CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment()).value_or(QString());
}

void SettingsController::loadSecrets()
{
    // Secrets load once per controller; a second call does nothing, even while the first load is
    // still running.
    if (m_didLoadSecrets) {
        return;
    }
    m_didLoadSecrets = true;
    readSecrets(this, m_secrets);
}

QCoro::Task<void> SettingsController::readSecrets(QPointer<SettingsController> self, SecretStores secrets)
{
    // The secret store answers over D-Bus: never on the interface thread.
    QFuture<std::optional<QString>> deepL =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), secrets.loadDeepLKey);
    // The two reads run one after the other, and the token read starts only after the key has
    // arrived.
    const std::optional<QString> key = co_await deepL;
    QFuture<std::optional<QString>> backend =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), secrets.loadBackendToken);
    const std::optional<QString> token = co_await backend;
    if (!self) {
        co_return;
    }
    // A missing key and an empty key both give an empty text, and only m_hasDeepLKey tells them
    // apart; the token keeps no such flag.
    self->m_deepLAPIKey = key.value_or(QString());
    self->m_hasDeepLKey = key.has_value();
    self->m_backendToken = token.value_or(QString());
    emit self->secretsChanged();
    emit self->secretsLoaded();
}

void SettingsController::saveDeepLKey()
{
    // Saves whatever m_deepLAPIKey holds at the time of the call; the value is copied into the
    // coroutine.
    writeDeepLKey(this, m_secrets.saveDeepLKey, m_deepLAPIKey);
}

void SettingsController::saveBackendConnection()
{
    writeBackendToken(this, m_secrets.saveBackendToken, m_backendToken);
}

QCoro::Task<void> SettingsController::writeDeepLKey(QPointer<SettingsController> self,
                                                    std::function<void(const QString&)> save, QString key)
{
    QFuture<QString> write = writeAside(std::move(save), std::move(key));
    const QString failure = co_await write;
    if (!self) {
        co_return;
    }
    // Success marks the key as present; a failure leaves m_hasDeepLKey as it was and shows the
    // reason.
    if (failure.isEmpty()) {
        self->m_hasDeepLKey = true;
        self->m_deepLKeyMessage = QStringLiteral("Ключ сохранён — DeepL используется сразу");
    } else {
        self->m_deepLKeyMessage = failure;
    }
    emit self->secretsChanged();
    emit self->secretSaved();
}

QCoro::Task<void> SettingsController::writeBackendToken(QPointer<SettingsController> self,
                                                        std::function<void(const QString&)> save,
                                                        QString token)
{
    QFuture<QString> write = writeAside(std::move(save), std::move(token));
    const QString failure = co_await write;
    if (!self) {
        co_return;
    }
    // An empty failure text means the token was stored, so the success message replaces any
    // earlier error.
    self->m_backendMessage =
        failure.isEmpty()
            ? QStringLiteral("Настройки сохранены; следующий снимок синхронизируется автоматически")
            : failure;
    emit self->secretsChanged();
    emit self->secretSaved();
}
