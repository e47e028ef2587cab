#pragma once

#include "store/RecommendedDeckTopic.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

// The learner's settings, kept in ~/.config/Lexorin/Lexorin.conf. Nothing is cached:
// every read reads the stored value, so a change applies at the next request. A
// value is cheap to copy and safe to use from any thread.
class LexorinSettings {
public:
    static inline const QString localTranslationBaseURLKey = QStringLiteral("localTranslationBaseURL");
    static inline const QString backendBaseURLKey = QStringLiteral("backendBaseURL");
    static inline const QString translationContextPromptKey = QStringLiteral("translationContextPrompt");
    static inline const QString englishVoiceLocaleKey = QStringLiteral("englishVoiceLocale");
    static inline const QString voiceRateKey = QStringLiteral("voiceRate");
    static inline const QString customDeckTopicsKey = QStringLiteral("customDeckTopics");
    // The transcription server's whole endpoint ("http://127.0.0.1:8080/inference"); empty
    // by default: English is then recognised offline and Russian not at all.
    static inline const QString speechRecognitionURLKey = QStringLiteral("speechRecognitionURL");
    // The two system-wide keys, in Qt's portable key text ("Ctrl+Alt+Space").
    static inline const QString captureHotKeyKey = QStringLiteral("captureHotKey");
    static inline const QString quickTranslateHotKeyKey = QStringLiteral("quickTranslateHotKey");
    // The screens' look: "system" (follow the desktop), "light" or "dark".
    static inline const QString appearanceKey = QStringLiteral("appearance");
    // "true": the main window stays above other windows (by default it is an ordinary one,
    // so it never covers what the learner reads; the capture panel floats anyway).
    static inline const QString mainWindowStaysOnTopKey = QStringLiteral("mainWindowStaysOnTop");
    // Where the main window was last, its inner rectangle in the desktop's coordinates
    // (window state, not a setting: the command line does not list it).
    static inline const QString mainWindowGeometryKey = QStringLiteral("mainWindowGeometry");

    static inline const QString defaultLocalTranslationBaseURL = QStringLiteral("http://127.0.0.1:8787");
    static inline const QString defaultEnglishVoiceLocale = QStringLiteral("en-US");
    static constexpr double defaultVoiceRate = 0.48;
    static inline const QString defaultCaptureHotKey = QStringLiteral("Ctrl+Alt+Space");
    static inline const QString defaultQuickTranslateHotKey = QStringLiteral("Ctrl+Alt+Shift+Space");
    // The backend a new installation uploads to: the project's own, set when building.
    static QString hostedBackendURL();
    static QString defaultTranslationContext();

    // The user's settings file.
    LexorinSettings() = default;
    // Another settings file (tests, or a second profile).
    explicit LexorinSettings(QString filePath);

    // At start-up: stores the default addresses when missing, and moves a backend
    // address that holds the local translator's address back to the hosted one.
    void migrateHostedBackendIfNeeded() const;

    std::optional<QUrl> localTranslationURL() const;
    std::optional<QUrl> backendURL() const;
    // The learner's context, or the default one when it is empty.
    QString translationContext() const;
    QString englishVoiceLocale() const;
    // Nothing when unset or blank.
    std::optional<QUrl> speechRecognitionURL() const;
    double voiceRate() const;
    // The stored key text, or the default when it is missing or blank.
    QString captureHotKey() const;
    QString quickTranslateHotKey() const;
    // "light" or "dark" when chosen; anything else stored, or nothing, reads as "system".
    QString appearance() const;
    bool mainWindowStaysOnTop() const;
    // Nothing when never stored, or stored as anything but a non-empty rectangle.
    std::optional<QRect> mainWindowGeometry() const;
    void setMainWindowGeometry(const QRect& geometry) const;
    // Missing or undecodable data reads as no topics.
    QList<RecommendedDeckTopic> customDeckTopics() const;
    void setCustomDeckTopics(const QList<RecommendedDeckTopic>& topics) const;

    // Raw access by key, for the settings screen and the command line.
    static const QStringList& keys();
    std::optional<QVariant> storedValue(const QString& key) const;
    void setStoredValue(const QString& key, const QVariant& value) const;
    void removeStoredValue(const QString& key) const;

private:
    std::unique_ptr<QSettings> open() const;
    QString text(const QString& key, const QString& fallback) const;

    std::optional<QString> m_filePath;
};
