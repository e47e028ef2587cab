#pragma once

#include "LexorinSettings.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechRecognizerChoice.h"

#include <QAudioDevice>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

class QAudioSource;
class QIODevice;
class QNetworkAccessManager;

// Listens to the microphone and turns speech into a transcript, for the voice games. Audio
// comes from the default input through QAudioSource (16 kHz mono, 16-bit); the recogniser
// of each run is the transcription server of the setting "speechRecognitionURL" when it
// answers, otherwise pocketsphinx for English (SpeechRecognizerChoice). While listening,
// the growing recording is decoded about once a second for the live transcript; `finish`
// ends the recording and decodes it whole, and that final answer ends the run. Each screen
// that listens owns one; all its state changes on the interface thread, and decoding
// never runs there.
class SpeechRecognitionController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    // The recording has ended and its final decode is under way (still listening).
    Q_PROPERTY(bool isFinishing READ isFinishing NOTIFY isListeningChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)

public:
    static constexpr std::chrono::milliseconds partialInterval{1000};
    // A run that nobody finishes ends by itself, as if the learner had stopped.
    static constexpr std::chrono::milliseconds longestRecording{15000};
    static inline const QString permissionMessage =
        QStringLiteral("Разрешите Lexorin доступ к микрофону и распознаванию речи в настройках звука.");

    // The learner's settings, the process's network session, pocketsphinx's one decoder and
    // the default microphone.
    explicit SpeechRecognitionController(QObject* parent = nullptr);
    // `device` empty: the default input at each start. `serverTimeout` bounds each request.
    SpeechRecognitionController(
        LexorinSettings settings, std::shared_ptr<PocketSphinxRecognizer> offline,
        std::optional<QAudioDevice> device = std::nullopt,
        std::chrono::milliseconds serverTimeout = TranscriptionServerRecognizer::defaultTimeout,
        QObject* parent = nullptr);
    ~SpeechRecognitionController() override;

    // The session every controller sends its requests through (main() sets it).
    static void useNetworkSession(QNetworkAccessManager* session);
    // Makes `SpeechRecognitionController` creatable from QML as `import Lexorin.Voice`.
    static void registerQmlType();

    const QString& transcript() const { return m_transcript; }
    bool isListening() const { return m_isListening; }
    bool isFinishing() const { return m_isFinishing; }
    const QString& errorMessage() const { return m_errorMessage; }

    // Whether anything can listen in `locale`: a transcription server is set, or the
    // offline recogniser serves the language. Read at each call (settings change).
    Q_INVOKABLE bool recognises(const QString& locale) const;
    // Which engine judges spoken answers, in a sentence for the games hub.
    Q_INVOKABLE QString judgeDescription() const;

    // A run with nothing in particular expected (offline English then cannot judge).
    Q_INVOKABLE void start(const QString& locale);
    // A run that waits for `expected`: the offline recogniser listens for it among the
    // learner's other terms; `withinSentence` accepts it inside a sentence.
    Q_INVOKABLE void startExpecting(const QString& locale, const QString& expected,
                                    const QStringList& otherTerms, bool withinSentence);
    // Ends the recording; the whole of it is decoded and that answer ends the run
    // (`finished` follows). Nothing while not listening or already finishing.
    Q_INVOKABLE void finish();
    // Ends the run at once: nothing more is recorded or decoded. `transcript` and
    // `errorMessage` stay for the screen to show. Safe when nothing runs. (With
    // `endsAudio` or without: this recogniser has no audio queue to close.)
    Q_INVOKABLE void stop(bool endsAudio = true);

signals:
    void transcriptChanged();
    void isListeningChanged();
    void errorMessageChanged();
    // A run ended with its final answer (by `finish`, or after the longest recording).
    void finished();

private:
    static QCoro::Task<void> prepareRun(QPointer<SpeechRecognitionController> self, quint64 run,
                                        std::shared_ptr<SpeechRecognizerChoice> choice, QString locale,
                                        std::stop_token stop);
    static QCoro::Task<void> decode(QPointer<SpeechRecognitionController> self, quint64 run,
                                    std::shared_ptr<SpeechRecognizerChoice> choice, QByteArray samples,
                                    RecognitionRequest request, bool final, std::stop_token stop);

    void beginCapture();
    void endCapture();
    void decodeSoFar();
    void applyDecode(quint64 run, const std::optional<SpeechRecognition>& recognition,
                     const std::optional<QString>& failure, bool final);
    void endRun();
    QNetworkAccessManager* networkSession();
    void setTranscript(const QString& transcript);
    void setListening(bool listening, bool finishing);
    void setErrorMessage(const QString& message);

    LexorinSettings m_settings;
    std::shared_ptr<PocketSphinxRecognizer> m_offline;
    std::optional<QAudioDevice> m_device;
    std::chrono::milliseconds m_serverTimeout;
    QNetworkAccessManager* m_ownSession = nullptr;

    QString m_transcript;
    bool m_isListening = false;
    bool m_isFinishing = false;
    QString m_errorMessage;

    // The current run: its number (results of older runs are dropped), its recogniser,
    // what it waits for, the recording so far and its stop source.
    quint64 m_run = 0;
    std::shared_ptr<SpeechRecognizerChoice> m_choice;
    RecognitionRequest m_request;
    QByteArray m_samples;
    std::stop_source m_stop;
    QAudioSource* m_source = nullptr;
    QPointer<QIODevice> m_input;
    QTimer m_partialTimer;
    QTimer m_longestTimer;
    bool m_partialInFlight = false;
};
