#pragma once

#include "LexorinSettings.h"

#include <QObject>
#include <QPointer>
#include <QTextToSpeech>
#include <QTimer>

// Reads English text aloud with the system speech synthesizer. Each screen that speaks owns
// one; the synthesizer is created at the first utterance, so a screen that never speaks never
// starts a speech service. `isSpeaking` follows the engine's own state changes, with a
// watchdog: a speech service that never reports the end (speech-dispatcher without a sound
// server does exactly that) cannot leave the application "speaking" for ever.
class SpeechPlaybackController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)

public:
    static constexpr double defaultRate = 0.48;
    static constexpr double slowestRate = 0.34;
    static constexpr double fastestRate = 0.62;

    // `engine` names a Qt speech engine; empty picks the one LEXORIN_SPEECH_ENGINE names,
    // else speech-dispatcher, or flite without it.
    explicit SpeechPlaybackController(QObject* parent = nullptr);
    SpeechPlaybackController(LexorinSettings settings, QString engine, QObject* parent = nullptr);

    bool isSpeaking() const { return m_isSpeaking; }

    // Speaks the trimmed text in the voice for `locale` (the default voice when there is none),
    // cutting off whatever is being said. Blank text changes nothing.
    Q_INVOKABLE void speak(const QString& text, const QString& locale);
    Q_INVOKABLE void stopSpeaking();

    // The stored rate (0 when unset) on the 0-1 scale: 0 gives the default, others are limited.
    static double speakingRate(double storedRate);
    // The same rate on Qt's -1..1 scale, where 0 is the engine's normal pace and 0.5 maps to it.
    static double engineRate(double rate) { return (rate - 0.5) * 2.0; }
    static QString preferredEngine();
    // Makes `SpeechPlaybackController` creatable from QML as `import Lexorin.Voice`.
    static void registerQmlType();

signals:
    void isSpeakingChanged();

private:
    QTextToSpeech* engine();
    void setSpeaking(bool speaking);
    void engineStateChanged(QTextToSpeech::State state);

    LexorinSettings m_settings;
    QString m_engineName;
    QPointer<QTextToSpeech> m_engine;
    QTimer m_watchdog;
    bool m_isSpeaking = false;
    bool m_stopping = false;
};
