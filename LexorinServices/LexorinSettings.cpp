/*
 * Reads and writes the learner's settings through a QSettings opened afresh for every call, either
 * the given INI file or the user-scope native store. Typed getters go through text() or
 * storedValue() and fall back to the declared defaults when a value is missing or unusable, and
 * URL getters pass the text through address(). Writes go through the same open(), and the
 * temporary QSettings destroyed at the end of each statement writes its changes out, so no
 * explicit sync is needed.
 */
#include "LexorinSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

namespace {

std::optional<QUrl> address(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

QString LexorinSettings::hostedBackendURL()
{
    return QStringLiteral(LEXORIN_HOSTED_BACKEND_URL);
}

QString LexorinSettings::defaultTranslationContext()
{
    return QStringLiteral(
        "Я смотрю англоязычные видео и сохраняю незнакомые слова для изучения.\n"
        "Выбирай краткий, естественный русский перевод, подходящий для обычной разговорной речи.");
}

LexorinSettings::LexorinSettings(QString filePath) : m_filePath(std::move(filePath)) {}

std::unique_ptr<QSettings> LexorinSettings::open() const
{
    if (m_filePath) {
        // The given path is read as an INI file. Otherwise the organisation and application names
        // "Lexorin" select the native per-user store.
        return std::make_unique<QSettings>(*m_filePath, QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Lexorin"), QStringLiteral("Lexorin"));
}

// A key that is present returns its stored text even when that text is empty, so callers that
// treat blank as unset check isEmpty() themselves.
QString LexorinSettings::text(const QString& key, const QString& fallback) const
{
    const QVariant value = open()->value(key);
    return value.isValid() ? value.toString() : fallback;
}

void LexorinSettings::migrateHostedBackendIfNeeded() const
{
    const auto settings = open();
    if (!settings->contains(localTranslationBaseURLKey)) {
        settings->setValue(localTranslationBaseURLKey, defaultLocalTranslationBaseURL);
    }
    if (!settings->contains(backendBaseURLKey) ||
        settings->value(backendBaseURLKey).toString().trimmed() == defaultLocalTranslationBaseURL) {
        settings->setValue(backendBaseURLKey, hostedBackendURL());
    }
}

std::optional<QUrl> LexorinSettings::localTranslationURL() const
{
    return address(text(localTranslationBaseURLKey, defaultLocalTranslationBaseURL));
}

std::optional<QUrl> LexorinSettings::backendURL() const
{
    return address(text(backendBaseURLKey, hostedBackendURL()));
}

std::optional<QUrl> LexorinSettings::speechRecognitionURL() const
{
    return address(text(speechRecognitionURLKey, QString()));
}

QString LexorinSettings::translationContext() const
{
    const QString context = text(translationContextPromptKey, QString());
    return context.isEmpty() ? defaultTranslationContext() : context;
}

QString LexorinSettings::englishVoiceLocale() const
{
    return text(englishVoiceLocaleKey, defaultEnglishVoiceLocale);
}

double LexorinSettings::voiceRate() const
{
    bool number = false;
    // A stored value that does not convert to a number, such as "fast", gives the default 0.48
    // rather than 0.
    const double rate = open()->value(voiceRateKey, defaultVoiceRate).toDouble(&number);
    return number ? rate : defaultVoiceRate;
}

QList<RecommendedDeckTopic> LexorinSettings::customDeckTopics() const
{
    // Missing or malformed JSON, or JSON that is not an array, yields an empty array and so no
    // topics.
    const QJsonDocument document = QJsonDocument::fromJson(open()->value(customDeckTopicsKey).toByteArray());
    QList<RecommendedDeckTopic> topics;
    for (const QJsonValue& value : document.array()) {
        const std::optional<RecommendedDeckTopic> topic = RecommendedDeckTopic::fromJson(value.toObject());
        if (!value.isObject() || !topic) {
            return {}; // one bad element makes the whole list undecodable
        }
        topics.append(*topic);
    }
    return topics;
}

void LexorinSettings::setCustomDeckTopics(const QList<RecommendedDeckTopic>& topics) const
{
    QJsonArray array;
    for (const RecommendedDeckTopic& topic : topics) {
        array.append(topic.toJson());
    }
    open()->setValue(customDeckTopicsKey, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString LexorinSettings::captureHotKey() const
{
    const QString key = text(captureHotKeyKey, defaultCaptureHotKey).trimmed();
    return key.isEmpty() ? defaultCaptureHotKey : key;
}

QString LexorinSettings::quickTranslateHotKey() const
{
    const QString key = text(quickTranslateHotKeyKey, defaultQuickTranslateHotKey).trimmed();
    return key.isEmpty() ? defaultQuickTranslateHotKey : key;
}

QString LexorinSettings::appearance() const
{
    const QString chosen = text(appearanceKey, QString()).trimmed();
    // The comparison is case-sensitive and made after trimming, so "Dark" reads as "system" and "
    // dark " as "dark".
    return chosen == u"light" || chosen == u"dark" ? chosen : QStringLiteral("system");
}

bool LexorinSettings::mainWindowStaysOnTop() const
{
    return storedValue(mainWindowStaysOnTopKey).value_or(false).toBool();
}

std::optional<QRect> LexorinSettings::mainWindowGeometry() const
{
    const std::optional<QVariant> stored = storedValue(mainWindowGeometryKey);
    // Only a value whose stored type is QRect counts, and a rectangle of zero or negative width or
    // height counts as none.
    if (!stored || stored->typeId() != QMetaType::QRect || stored->toRect().isEmpty()) {
        return std::nullopt;
    }
    return stored->toRect();
}

void LexorinSettings::setMainWindowGeometry(const QRect& geometry) const
{
    setStoredValue(mainWindowGeometryKey, geometry);
}

const QStringList& LexorinSettings::keys()
{
    static const QStringList all{localTranslationBaseURLKey,
                                 backendBaseURLKey,
                                 translationContextPromptKey,
                                 englishVoiceLocaleKey,
                                 voiceRateKey,
                                 customDeckTopicsKey,
                                 captureHotKeyKey,
                                 quickTranslateHotKeyKey,
                                 appearanceKey,
                                 speechRecognitionURLKey,
                                 mainWindowStaysOnTopKey};
    return all;
}

std::optional<QVariant> LexorinSettings::storedValue(const QString& key) const
{
    // contains() tells a stored value apart from a missing one, which value() alone cannot do.
    // This is how callers apply their own defaults.
    const auto settings = open();
    if (!settings->contains(key)) {
        return std::nullopt;
    }
    return settings->value(key);
}

void LexorinSettings::setStoredValue(const QString& key, const QVariant& value) const
{
    open()->setValue(key, value);
}

void LexorinSettings::removeStoredValue(const QString& key) const
{
    open()->remove(key);
}
