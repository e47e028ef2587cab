/*
 * Records one spoken answer from the microphone and turns it into a transcript. startExpecting()
 * builds a recognizer choice from the server recognizer (when an address is set) and the offline
 * one. It prepares the choice in a coroutine and only then starts capturing 16-bit mono PCM into
 * m_samples. While listening, a timer sends the samples so far for a partial decode, and finish()
 * sends the whole recording for the final one. Each run has a number and a stop source, and the
 * coroutines carry both; they drop their result once the run has moved on or been stopped.
 */
#include "SpeechRecognitionController.h"

#include "common/CancellationError.h"
#include "common/NetworkError.h"
#include "speech/SpeechRecognitionError.h"
#include "speech/WavAudio.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QMediaDevices>
#include <QNetworkAccessManager>
#include <QQmlEngine>

namespace {

// One session for every controller, set by useNetworkSession. The QPointer empties when that
// manager is destroyed, and networkSession then falls back to a session of its own.
QPointer<QNetworkAccessManager>& sharedSession()
{
    static QPointer<QNetworkAccessManager> session;
    return session;
}

// What the learner reads when a request to the transcription server went wrong.
QString networkFailureText(const NetworkError& error)
{
    // Timeouts get their own sentence; every other network failure appends the error's own
    // description.
    return error.kind() == NetworkError::Kind::timedOut
               ? QStringLiteral("Сервер распознавания речи не ответил вовремя.")
               : QStringLiteral("Сервер распознавания речи недоступен: %1").arg(error.description());
}

} // namespace

SpeechRecognitionController::SpeechRecognitionController(QObject* parent)
    : SpeechRecognitionController(LexorinSettings(), PocketSphinxRecognizer::shared(), std::nullopt,
                                  TranscriptionServerRecognizer::defaultTimeout, parent)
{
}

SpeechRecognitionController::SpeechRecognitionController(LexorinSettings settings,
                                                         std::shared_ptr<PocketSphinxRecognizer> offline,
                                                         std::optional<QAudioDevice> device,
                                                         std::chrono::milliseconds serverTimeout,
                                                         QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_offline(std::move(offline)),
      m_device(std::move(device)), m_serverTimeout(serverTimeout)
{
    // Partial decodes repeat at partialInterval while the timer runs. The single-shot longest
    // timer finishes a recording that was never stopped.
    m_partialTimer.setInterval(partialInterval);
    connect(&m_partialTimer, &QTimer::timeout, this, &SpeechRecognitionController::decodeSoFar);
    m_longestTimer.setSingleShot(true);
    m_longestTimer.setInterval(longestRecording);
    connect(&m_longestTimer, &QTimer::timeout, this, &SpeechRecognitionController::finish);
}

SpeechRecognitionController::~SpeechRecognitionController()
{
    // Stopping first makes any coroutine still awaiting a recognizer drop its result.
    m_stop.request_stop();
    endCapture();
}

void SpeechRecognitionController::useNetworkSession(QNetworkAccessManager* session)
{
    sharedSession() = session;
}

void SpeechRecognitionController::registerQmlType()
{
    qmlRegisterType<SpeechRecognitionController>("Lexorin.Voice", 1, 0, "SpeechRecognitionController");
}

QNetworkAccessManager* SpeechRecognitionController::networkSession()
{
    // The shared session wins when set; the own one is created on first need and owned by this
    // controller.
    if (sharedSession()) {
        return sharedSession();
    }
    if (!m_ownSession) {
        m_ownSession = new QNetworkAccessManager(this);
    }
    return m_ownSession;
}

bool SpeechRecognitionController::recognises(const QString& locale) const
{
    // With a server address every locale counts; without one, only the offline recognizer's
    // locales do.
    return m_settings.speechRecognitionURL().has_value() || (m_offline && m_offline->handles(locale));
}

QString SpeechRecognitionController::judgeDescription() const
{
    // The address is shown without user info, path or query.
    if (const std::optional<QUrl> server = m_settings.speechRecognitionURL()) {
        return QStringLiteral("Ответы проверяет сервер распознавания речи %1, английские и русские; "
                              "когда он не отвечает, английские проверяются офлайн.")
            .arg(server->toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
    }
    if (m_offline && m_offline->handles(QStringLiteral("en"))) {
        return QStringLiteral("Английские ответы проверяются офлайн (pocketsphinx). Русские ответы для "
                              "«Перевода на слух» распознаёт сервер распознавания речи — его адрес "
                              "задаётся в настройках.");
    }
    return QStringLiteral("Распознавание речи недоступно: нет офлайн-модели (пакет pocketsphinx-en-us) и не "
                          "задан сервер распознавания речи в настройках.");
}

void SpeechRecognitionController::start(const QString& locale)
{
    // A plain start has no expected answer and no other terms.
    startExpecting(locale, QString(), {}, false);
}

void SpeechRecognitionController::startExpecting(const QString& locale, const QString& expected,
                                                 const QStringList& otherTerms, bool withinSentence)
{
    // Any earlier run is stopped first: its capture ends, m_run advances and its token fires, so
    // its coroutines drop their results.
    stop(true);
    setTranscript(QString());
    setErrorMessage(QString());
    m_request = {locale, {expected, otherTerms, withinSentence}};
    m_samples.clear();

    // A device given at construction wins, else the system default; having no device at all is
    // reported with the permission message.
    const QAudioDevice device = m_device.value_or(QMediaDevices::defaultAudioInput());
    if (device.isNull()) {
        setErrorMessage(permissionMessage);
        return;
    }
    std::shared_ptr<TranscriptionServerRecognizer> server;
    // The server recognizer gets its address through a callback that reads a copy of the settings.
    if (m_settings.speechRecognitionURL()) {
        server = std::make_shared<TranscriptionServerRecognizer>(
            networkSession(), [settings = m_settings] { return settings.speechRecognitionURL(); },
            m_serverTimeout);
    }
    m_choice = std::make_shared<SpeechRecognizerChoice>(server, m_offline);
    // prepareRun is started and not awaited; the run number and token it captures tell it when
    // this run is gone.
    prepareRun(this, m_run, m_choice, locale, m_stop.get_token());
}

QCoro::Task<void> SpeechRecognitionController::prepareRun(QPointer<SpeechRecognitionController> self,
                                                          quint64 run,
                                                          std::shared_ptr<SpeechRecognizerChoice> choice,
                                                          QString locale, std::stop_token stop)
{
    std::optional<QString> failure;
    try {
        co_await choice->prepare(std::move(locale), stop);
    } catch (const LexorinError& error) {
        failure = error.description();
    }
    // The object is gone, a newer run started, or the run was stopped: the result belongs to no
    // one.
    if (!self || self->m_run != run || stop.stop_requested()) {
        co_return;
    }
    if (failure) {
        self->setErrorMessage(*failure);
        co_return;
    }
    // Capture begins only after preparation succeeded, so the microphone is not open while the
    // recognizer prepares.
    self->beginCapture();
}

void SpeechRecognitionController::beginCapture()
{
    QAudioFormat format;
    format.setSampleRate(WavAudio::sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // The device is checked again, since preparing takes time.
    const QAudioDevice device = m_device.value_or(QMediaDevices::defaultAudioInput());
    if (device.isNull()) {
        setErrorMessage(permissionMessage);
        return;
    }
    m_source = new QAudioSource(device, format, this);
    const quint64 run = m_run;
    // The lambda captures the run, so a stream error from an older source cannot stop a newer
    // recording.
    connect(m_source, &QAudioSource::stateChanged, this, [this, run](QAudio::State state) {
        // The sound server refused the stream or lost it.
        if (run == m_run && m_isListening && !m_isFinishing && state == QAudio::StoppedState && m_source &&
            m_source->error() != QAudio::NoError) {
            setErrorMessage(permissionMessage);
            stop(true);
        }
    });
    // start() returns the device to read from. Getting no device, or an immediate error, is
    // reported with the permission message, and the source is released.
    m_input = m_source->start();
    if (!m_input || m_source->error() != QAudio::NoError) {
        setErrorMessage(permissionMessage);
        endCapture();
        return;
    }
    // Samples accumulate for the whole recording; each decode gets the entire buffer, not just the
    // new audio.
    connect(m_input, &QIODevice::readyRead, this, [this] {
        if (m_input) {
            m_samples += m_input->readAll();
        }
    });
    m_partialTimer.start();
    m_longestTimer.start();
    setListening(true, false);
}

void SpeechRecognitionController::endCapture()
{
    // Called on every stop path. Reading what remains before stopping keeps the last buffered
    // samples; a second call finds no source and does nothing.
    m_partialTimer.stop();
    m_longestTimer.stop();
    if (m_source) {
        if (m_input) {
            m_samples += m_input->readAll();
        }
        m_source->disconnect(this);
        m_source->stop();
        m_source->deleteLater();
        m_source = nullptr;
    }
    m_input = nullptr;
}

void SpeechRecognitionController::decodeSoFar()
{
    // At most one partial decode at a time, none once finishing has begun, and none before any
    // audio arrives.
    if (!m_isListening || m_isFinishing || m_partialInFlight || m_samples.isEmpty()) {
        return;
    }
    m_partialInFlight = true;
    // m_samples goes by value, so the decode works on a snapshot while capture continues.
    decode(this, m_run, m_choice, m_samples, m_request, false, m_stop.get_token());
}

void SpeechRecognitionController::finish()
{
    if (!m_isListening || m_isFinishing) {
        return;
    }
    endCapture();
    // A partial decode still running is not waited for: the final one replaces it.
    m_stop.request_stop();
    // A fresh stop source for the final decode, which the old token can no longer cancel.
    m_stop = std::stop_source();
    m_partialInFlight = false;
    if (m_samples.isEmpty()) {
        // Not a single sample arrived: nothing to send anywhere.
        setErrorMessage(SpeechRecognitionError::notRecognisedText());
        endRun();
        emit finished();
        return;
    }
    // Listening and finishing together: applyDecode drops the partial results that still arrive.
    setListening(true, true);
    decode(this, m_run, m_choice, m_samples, m_request, true, m_stop.get_token());
}

QCoro::Task<void> SpeechRecognitionController::decode(QPointer<SpeechRecognitionController> self, quint64 run,
                                                      std::shared_ptr<SpeechRecognizerChoice> choice,
                                                      QByteArray samples, RecognitionRequest request,
                                                      bool final, std::stop_token stop)
{
    std::optional<SpeechRecognition> recognition;
    std::optional<QString> failure;
    try {
        // Cancellation is silent: a stopped run produces neither a transcript nor an error.
        SpeechRecognition decoded = co_await choice->recognize(std::move(samples), std::move(request), stop);
        recognition = decoded;
    } catch (const CancellationError&) {
        co_return;
    } catch (const NetworkError& error) {
        failure = networkFailureText(error);
    } catch (const LexorinError& error) {
        failure = error.description();
    }
    if (self && !stop.stop_requested()) {
        self->applyDecode(run, recognition, failure, final);
    }
}

void SpeechRecognitionController::applyDecode(quint64 run,
                                              const std::optional<SpeechRecognition>& recognition,
                                              const std::optional<QString>& failure, bool final)
{
    // Results of an older run, or results after stopping, are ignored.
    if (run != m_run || !m_isListening) {
        return;
    }
    // A partial result clears the in-flight flag so the next tick can send again, but it is
    // dropped once finishing has begun.
    if (!final) {
        m_partialInFlight = false;
        if (m_isFinishing) {
            return;
        }
    }
    if (failure) {
        // The transcript so far stays.
        setErrorMessage(*failure);
        // A failure, partial or final, ends the run; stop() advances m_run, so any other decode of
        // this run is dropped.
        stop(false);
        return;
    }
    // A partial transcript shows while the learner speaks; the final one replaces it.
    setTranscript(recognition->transcript);
    if (final) {
        // The transcript can be set yet not recognised: the text stays, and the error message
        // explains it.
        if (!recognition->recognised) {
            setErrorMessage(SpeechRecognitionError::notRecognisedText());
        }
        endRun();
        emit finished();
    }
}

void SpeechRecognitionController::stop(bool endsAudio)
{
    Q_UNUSED(endsAudio)
    m_stop.request_stop();
    m_stop = std::stop_source();
    endCapture();
    endRun();
}

void SpeechRecognitionController::endRun()
{
    // Advancing the number invalidates every coroutine and stream callback that holds the old one.
    ++m_run;
    m_partialInFlight = false;
    m_choice.reset();
    setListening(false, false);
}

void SpeechRecognitionController::setTranscript(const QString& transcript)
{
    if (m_transcript != transcript) {
        m_transcript = transcript;
        emit transcriptChanged();
    }
}

void SpeechRecognitionController::setListening(bool listening, bool finishing)
{
    // One signal covers both flags; e.g. going from listening to finishing emits it once.
    if (m_isListening != listening || m_isFinishing != finishing) {
        m_isListening = listening;
        m_isFinishing = finishing;
        emit isListeningChanged();
    }
}

void SpeechRecognitionController::setErrorMessage(const QString& message)
{
    if (m_errorMessage != message) {
        m_errorMessage = message;
        emit errorMessageChanged();
    }
}
