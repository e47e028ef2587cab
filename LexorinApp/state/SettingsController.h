#pragma once

#include "LexorinSettings.h"
#include "LoginAutostart.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The state behind the settings window. The addresses, the context and the voice are
// written to the settings on every edit (the services read them at their next call);
// the DeepL key and the backend token live only in the secret store, are read once per
// window life and written by their save buttons, always off the interface thread (a
// secret store can block for as long as it likes: a stopped daemon, an unlock prompt).
class SettingsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        QString localTranslationURL READ localTranslationURL WRITE setLocalTranslationURL NOTIFY changed)
    Q_PROPERTY(QString backendURL READ backendURL WRITE setBackendURL NOTIFY changed)
    Q_PROPERTY(
        QString speechRecognitionURL READ speechRecognitionURL WRITE setSpeechRecognitionURL NOTIFY changed)
    Q_PROPERTY(QString contextPrompt READ contextPrompt WRITE setContextPrompt NOTIFY changed)
    Q_PROPERTY(int contextLength READ contextLength NOTIFY changed)
    Q_PROPERTY(QString englishVoiceLocale READ englishVoiceLocale WRITE setEnglishVoiceLocale NOTIFY changed)
    Q_PROPERTY(double voiceRate READ voiceRate WRITE setVoiceRate NOTIFY changed)
    Q_PROPERTY(QString captureHotKey READ captureHotKey WRITE setCaptureHotKey NOTIFY changed)
    Q_PROPERTY(
        QString quickTranslateHotKey READ quickTranslateHotKey WRITE setQuickTranslateHotKey NOTIFY changed)
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY changed)
    Q_PROPERTY(
        bool mainWindowStaysOnTop READ mainWindowStaysOnTop WRITE setMainWindowStaysOnTop NOTIFY changed)
    Q_PROPERTY(QString hotKeyMessage READ hotKeyMessage NOTIFY hotKeyMessageChanged)
    Q_PROPERTY(QString hotKeyBackend READ hotKeyBackend NOTIFY hotKeyMessageChanged)
    Q_PROPERTY(bool startsAtLogin READ startsAtLogin WRITE setStartsAtLogin NOTIFY autostartChanged)
    Q_PROPERTY(QString autostartMessage READ autostartMessage NOTIFY autostartChanged)
    Q_PROPERTY(QString deepLAPIKey MEMBER m_deepLAPIKey NOTIFY secretsChanged)
    Q_PROPERTY(bool hasDeepLKey READ hasDeepLKey NOTIFY secretsChanged)
    Q_PROPERTY(QString deepLKeyMessage READ deepLKeyMessage NOTIFY secretsChanged)
    Q_PROPERTY(QString backendToken MEMBER m_backendToken NOTIFY secretsChanged)
    Q_PROPERTY(QString backendMessage READ backendMessage NOTIFY secretsChanged)

public:
    static constexpr int contextLimit = 4000;

    // Where the two secrets live: the desktop's secret store unless a test says
    // otherwise. Every call may block; each runs on a worker thread. A save throws a
    // LexorinError whose description is shown.
    struct SecretStores {
        std::function<std::optional<QString>()> loadDeepLKey;
        std::function<void(const QString&)> saveDeepLKey;
        std::function<std::optional<QString>()> loadBackendToken;
        std::function<void(const QString&)> saveBackendToken;

        static SecretStores desktop();
    };

    explicit SettingsController(LexorinSettings settings = {}, QObject* parent = nullptr);
    SettingsController(LexorinSettings settings, SecretStores secrets, QObject* parent = nullptr);

    QString localTranslationURL() const;
    void setLocalTranslationURL(const QString& url);
    QString backendURL() const;
    void setBackendURL(const QString& url);
    // The transcription server's endpoint as typed; empty by default.
    QString speechRecognitionURL() const;
    void setSpeechRecognitionURL(const QString& url);
    QString contextPrompt() const;
    void setContextPrompt(const QString& prompt);
    int contextLength() const;
    QString englishVoiceLocale() const { return m_settings.englishVoiceLocale(); }
    void setEnglishVoiceLocale(const QString& locale);
    double voiceRate() const { return m_settings.voiceRate(); }
    void setVoiceRate(double rate);
    QString captureHotKey() const { return m_settings.captureHotKey(); }
    void setCaptureHotKey(const QString& key);
    QString quickTranslateHotKey() const { return m_settings.quickTranslateHotKey(); }
    void setQuickTranslateHotKey(const QString& key);
    QString appearance() const { return m_settings.appearance(); }
    void setAppearance(const QString& appearance);
    bool mainWindowStaysOnTop() const { return m_settings.mainWindowStaysOnTop(); }
    void setMainWindowStaysOnTop(bool staysOnTop);
    // Why a system-wide key does not work (taken by another application, say), or empty.
    const QString& hotKeyMessage() const { return m_hotKeyMessage; }
    void setHotKeyMessage(const QString& message);
    // Who serves the system-wide keys: "x11" (our own grabs), "portal" (the desktop,
    // through its portal) or "none" (the learner binds the commands in the desktop's
    // settings).
    const QString& hotKeyBackend() const { return m_hotKeyBackend; }
    void setHotKeys(const QString& backend, const QString& message);

    // "Запускать при входе": whether the autostart entry exists, as last read or written.
    // Switching writes or removes it off the interface thread; the property follows once
    // that is done (`autostartSaved`), and a failure leaves it as it was, with the
    // reason in `autostartMessage`.
    bool startsAtLogin() const { return m_startsAtLogin; }
    void setStartsAtLogin(bool on);
    const QString& autostartMessage() const { return m_autostartMessage; }
    // Reads whether the entry exists, off the interface thread (`autostartLoaded`).
    Q_INVOKABLE void loadAutostart();
    // Where the entry is written and what it starts (by default this program's entry).
    void useLoginAutostart(LoginAutostart autostart) { m_autostart = std::move(autostart); }

    bool hasDeepLKey() const { return m_hasDeepLKey; }
    const QString& deepLKeyMessage() const { return m_deepLKeyMessage; }
    const QString& backendMessage() const { return m_backendMessage; }

    // Reads the stored secrets once (later calls do nothing), off the interface thread.
    Q_INVOKABLE void loadSecrets();
    // Store the key or token as typed, off the interface thread; the message (and
    // `hasDeepLKey`) change when the store has answered, and `secretSaved` follows.
    Q_INVOKABLE void saveDeepLKey();
    Q_INVOKABLE void saveBackendConnection();
    Q_INVOKABLE void restoreDefaultContext();
    // The Codex tool found now, or empty: looked up each time it is asked.
    Q_INVOKABLE QString codexExecutablePath() const;

signals:
    void changed();
    void secretsChanged();
    void hotKeyMessageChanged();
    void secretsLoaded();
    void secretSaved();
    void autostartChanged();
    void autostartLoaded();
    void autostartSaved();

private:
    static QCoro::Task<void> readAutostart(QPointer<SettingsController> self, LoginAutostart autostart);
    static QCoro::Task<void> writeAutostart(QPointer<SettingsController> self, LoginAutostart autostart,
                                            bool on);
    static QCoro::Task<void> readSecrets(QPointer<SettingsController> self, SecretStores secrets);
    static QCoro::Task<void> writeDeepLKey(QPointer<SettingsController> self,
                                           std::function<void(const QString&)> save, QString key);
    static QCoro::Task<void> writeBackendToken(QPointer<SettingsController> self,
                                               std::function<void(const QString&)> save, QString token);

    LexorinSettings m_settings;
    const SecretStores m_secrets;
    QString m_deepLAPIKey;
    bool m_hasDeepLKey = false;
    QString m_deepLKeyMessage;
    QString m_backendToken;
    QString m_backendMessage;
    bool m_didLoadSecrets = false;
    QString m_hotKeyMessage;
    QString m_hotKeyBackend = QStringLiteral("x11");
    LoginAutostart m_autostart = LoginAutostart::forThisProgram();
    bool m_startsAtLogin = false;
    QString m_autostartMessage;
    bool m_autostartWriting = false;       // one write at a time, in the order asked
    std::optional<bool> m_autostartWanted; // asked for while a write was running
};
