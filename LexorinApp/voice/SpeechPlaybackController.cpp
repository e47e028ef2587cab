#include "SpeechPlaybackController.h"

#include <QLocale>
#include <QQmlEngine>
#include <QVoice>

#include <algorithm>

namespace {
// The longest an utterance may take before the watchdog ends it: generous for slow speech.
std::chrono::milliseconds watchdogInterval(qsizetype characters)
{
    using namespace std::chrono_literals;
    const std::chrono::milliseconds interval = 3s + std::chrono::milliseconds(150 * characters);
    return std::min(interval, std::chrono::milliseconds(60s));
}
} // namespace

SpeechPlaybackController::SpeechPlaybackController(QObject* parent)
    : SpeechPlaybackController(LexorinSettings(), QString(), parent)
{
}

SpeechPlaybackController::SpeechPlaybackController(LexorinSettings settings, QString engine, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_engineName(std::move(engine))
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &SpeechPlaybackController::stopSpeaking);
}

double SpeechPlaybackController::speakingRate(double storedRate)
{
    if (storedRate == 0.0) {
        return defaultRate;
    }
    return std::clamp(storedRate, slowestRate, fastestRate);
}

QString SpeechPlaybackController::preferredEngine()
{
    const QStringList engines = QTextToSpeech::availableEngines();
    // LEXORIN_SPEECH_ENGINE chooses one (the screen tests take flite: speech-dispatcher's
    // engine lists every voice it has when it starts, which takes long in a sanitizer build).
    const QString chosen = qEnvironmentVariable("LEXORIN_SPEECH_ENGINE");
    if (!chosen.isEmpty() && engines.contains(chosen)) {
        return chosen;
    }
    for (const QString& name : {QStringLiteral("speechd"), QStringLiteral("flite")}) {
        if (engines.contains(name)) {
            return name;
        }
    }
    return QString();
}

void SpeechPlaybackController::registerQmlType()
{
    qmlRegisterType<SpeechPlaybackController>("Lexorin.Voice", 1, 0, "SpeechPlaybackController");
}

QTextToSpeech* SpeechPlaybackController::engine()
{
    if (!m_engine) {
        const QString name = m_engineName.isEmpty() ? preferredEngine() : m_engineName;
        m_engine = name.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(name, this);
        connect(m_engine, &QTextToSpeech::stateChanged, this, &SpeechPlaybackController::engineStateChanged);
    }
    return m_engine;
}

void SpeechPlaybackController::speak(const QString& text, const QString& locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    QTextToSpeech* speech = engine();
    stopSpeaking();

    // A voice of the wanted locale, or the engine's default voice when it has none.
    const QLocale wanted(locale);
    if (speech->availableLocales().contains(wanted)) {
        speech->setLocale(wanted); // offers that locale's voices
    }
    const QList<QVoice> voices = speech->availableVoices();
    const auto match = std::find_if(voices.cbegin(), voices.cend(),
                                    [&wanted](const QVoice& voice) { return voice.locale() == wanted; });
    if (match != voices.cend()) {
        speech->setVoice(*match);
    }
    speech->setRate(engineRate(speakingRate(m_settings.voiceRate())));
    speech->say(trimmed);
    setSpeaking(speech->state() != QTextToSpeech::Error);
    if (m_isSpeaking) {
        m_watchdog.start(watchdogInterval(trimmed.size()));
    }
}

void SpeechPlaybackController::stopSpeaking()
{
    m_watchdog.stop();
    if (m_engine) {
        // The engine's own "ready" for this stop must not end the utterance that follows it.
        m_stopping = true;
        m_engine->stop();
        m_stopping = false;
    }
    setSpeaking(false);
}

void SpeechPlaybackController::engineStateChanged(QTextToSpeech::State state)
{
    if (m_stopping || state == QTextToSpeech::Speaking || state == QTextToSpeech::Paused) {
        return;
    }
    m_watchdog.stop();
    setSpeaking(false); // finished, cancelled or failed
}

void SpeechPlaybackController::setSpeaking(bool speaking)
{
    if (m_isSpeaking != speaking) {
        m_isSpeaking = speaking;
        emit isSpeakingChanged();
    }
}
