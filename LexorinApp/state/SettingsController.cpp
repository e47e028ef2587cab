#include "SettingsController.h"

#include "BackendAPIKeyStore.h"
#include "DeepLAPIKeyStore.h"
#include "codex/CodexExecutableLocator.h"
#include "common/Graphemes.h"
#include "common/WorkerThread.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QThreadPool>

#include <QCoroFuture>

SettingsController::SettingsController(LexorinSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

QString SettingsController::localTranslationURL() const
{
    return m_settings.storedValue(LexorinSettings::localTranslationBaseURLKey)
        .value_or(LexorinSettings::defaultLocalTranslationBaseURL)
        .toString();
}

void SettingsController::setLocalTranslationURL(const QString& url)
{
    m_settings.setStoredValue(LexorinSettings::localTranslationBaseURLKey, url);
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
    return int(Graphemes::count(contextPrompt()));
}

void SettingsController::setEnglishVoiceLocale(const QString& locale)
{
    m_settings.setStoredValue(LexorinSettings::englishVoiceLocaleKey, locale);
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
    if (message != m_hotKeyMessage) {
        m_hotKeyMessage = message;
        emit hotKeyMessageChanged();
    }
}

void SettingsController::restoreDefaultContext()
{
    setContextPrompt(LexorinSettings::defaultTranslationContext());
}

QString SettingsController::codexExecutablePath() const
{
    return CodexExecutableLocator::find(QProcessEnvironment::systemEnvironment()).value_or(QString());
}

void SettingsController::loadSecrets()
{
    if (m_didLoadSecrets) {
        return;
    }
    m_didLoadSecrets = true;
    readSecrets(this);
}

QCoro::Task<void> SettingsController::readSecrets(QPointer<SettingsController> self)
{
    // The secret store answers over D-Bus: never on the interface thread.
    QFuture<std::optional<QString>> deepL =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), &DeepLAPIKeyStore::load);
    const std::optional<QString> key = co_await deepL;
    QFuture<std::optional<QString>> backend =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), &BackendAPIKeyStore::load);
    const std::optional<QString> token = co_await backend;
    if (!self) {
        co_return;
    }
    self->m_deepLAPIKey = key.value_or(QString());
    self->m_hasDeepLKey = key.has_value();
    self->m_backendToken = token.value_or(QString());
    emit self->secretsChanged();
    emit self->secretsLoaded();
}

void SettingsController::saveDeepLKey()
{
    try {
        DeepLAPIKeyStore::save(m_deepLAPIKey);
        m_hasDeepLKey = true;
        m_deepLKeyMessage = QStringLiteral("Ключ сохранён — DeepL используется сразу");
    } catch (const LexorinError& error) {
        m_deepLKeyMessage = error.description();
    }
    emit secretsChanged();
}

void SettingsController::saveBackendConnection()
{
    try {
        BackendAPIKeyStore::save(m_backendToken);
        m_backendMessage =
            QStringLiteral("Настройки сохранены; следующий снимок синхронизируется автоматически");
    } catch (const LexorinError& error) {
        m_backendMessage = error.description();
    }
    emit secretsChanged();
}
