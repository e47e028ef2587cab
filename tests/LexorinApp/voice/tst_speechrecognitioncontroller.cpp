/*
 * Runs SpeechRecognitionController against a PulseAudio pipe source that the test feeds in real
 * time: a timer writes 40 ms per tick, silence or the espeak-ng speech queued by say. initTestCase
 * loads the source and makes it the default, cleanupTestCase undoes both, and each controller is
 * handed that source by name. Transcription goes to TestHttpServer, whose queued answers serve a
 * health check first and then one per recording sent, or, with no server set, to the shared
 * pocketsphinx recogniser. The checks cover live and final transcripts, the WAV the server
 * receives, server failures, stopping, restarting, and the errors without a server or a
 * microphone.
 */
#include "MultipartForm.h"
#include "SpeechRecognitionController.h"
#include "TestHttpServer.h"
#include "speech/SpokenAnswerJudge.h"
#include "speech/WavAudio.h"

#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

// Lets Answer values sit in a QTest data column, as serverFailuresEndTheRun_data needs.
Q_DECLARE_METATYPE(TestHttpServer::Answer)

namespace {

// Runs a command of the sound server's tools; its standard output, trimmed.
QString pactl(const QStringList& arguments)
{
    // Only the output is returned, so a failure or a timeout gives an empty string, which
    // initTestCase checks for.
    QProcess process;
    process.start(u"pactl"_qs, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The loudness of 16-bit samples (root mean square).
double loudness(const QByteArray& samples)
{
    double sum = 0.0;
    // The sample count comes from the byte count, dropping an odd trailing byte; samples 3 and -4
    // give sqrt((9 + 16) / 2), about 3.5.
    const qsizetype count = samples.size() / 2;
    for (qsizetype index = 0; index < count; ++index) {
        const double value = qFromLittleEndian<qint16>(samples.constData() + 2 * index);
        sum += value * value;
    }
    return count == 0 ? 0.0 : std::sqrt(sum / double(count));
}

TestHttpServer::Answer text(const QByteArray& transcript, int delay = 0)
{
    // The transcript goes into the JSON unescaped, so it must hold no quote or backslash; delay
    // becomes the answer's third field.
    return {200, R"({"text": ")" + transcript + R"("})", delay};
}

} // namespace

// The recognition controller on real audio: the test session's sound server gets a
// virtual microphone (a null sink whose monitor is the default source), espeak-ng speaks
// into it, and QAudioSource records what it says. The recogniser is a stand-in
// transcription server over HTTP, or pocketsphinx.
Q_DECLARE_METATYPE(SpokenAnswerJudge::Verdict)

class SpeechRecognitionControllerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    // pactl load-module prints the new module's index, kept here so it can be unloaded.
    QString m_module;
    // The default source before the test, restored at the end.
    QString m_previousSource;
    int m_feed = -1;      // the virtual microphone's pipe, written to in real time
    QByteArray m_pending; // speech still to be "said" into it
    QTimer m_feedTimer;

    // One name both for pactl and for finding the device by id among Qt's inputs.
    static constexpr const char* microphoneSource = "lexorin_test_microphone";
    // Each tick carries 2 bytes × 16 samples a millisecond × 40 ms = 1280 bytes.
    static constexpr int feedMilliseconds = 40;

    std::unique_ptr<SpeechRecognitionController> controller(const QUrl& server = {},
                                                            std::chrono::milliseconds timeout = 5000ms)
    {
        LexorinSettings settings(m_folder.filePath(u"Lexorin.conf"_qs));
        // An empty URL string when no server is given, which the pocketsphinx tests rely on.
        settings.setStoredValue(LexorinSettings::speechRecognitionURLKey, server.toString());
        return std::make_unique<SpeechRecognitionController>(settings, PocketSphinxRecognizer::shared(),
                                                             microphone(), timeout);
    }

    static QAudioDevice microphone()
    {
        // A null device until Qt lists the source, which initTestCase waits for.
        for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
            if (input.id() == microphoneSource) {
                return input;
            }
        }
        return {};
    }

    // The microphone hears silence, or what is being said, at the pace of real time.
    void feed()
    {
        const qsizetype bytes = 2 * 16 * feedMilliseconds;
        // With 500 bytes pending, the chunk is 500 bytes of speech and 780 of zeros; with nothing
        // pending, 1280 zero bytes, so the microphone never starves.
        QByteArray chunk = m_pending.left(bytes);
        m_pending.remove(0, chunk.size());
        chunk.append(QByteArray(bytes - chunk.size(), '\0'));
        // Never blocks: what the full pipe does not take is dropped (nobody is listening).
        [[maybe_unused]] const auto written = ::write(m_feed, chunk.constData(), std::size_t(chunk.size()));
    }

    // espeak-ng says `words` into the virtual microphone (returns at once).
    void say(const QString& words)
    {
        const QString path = m_folder.filePath(u"said.wav"_qs);
        QProcess espeak;
        // espeak-ng writes a WAV file; its samples are queued, not played here, and feed passes
        // them on 40 ms at a time.
        espeak.start(u"espeak-ng"_qs, {u"-w"_qs, path, words});
        QVERIFY(espeak.waitForFinished(20000));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_pending += WavAudio::samplesOf(file.readAll());
    }
    bool saidAll()
    {
        // True once feed has taken all the queued speech, within 20 s.
        return QTest::qWaitFor([this] { return m_pending.isEmpty(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        // A pipe source: what the test writes into the pipe is what the microphone hears.
        // (The monitor of a null sink recorded only silence in the test session.)
        QVERIFY2(!pactl({u"info"_qs}).isEmpty(), "the test session's PulseAudio server answers");
        // The source is loaded before the pipe is opened: it holds the pipe open for reading, and
        // a non-blocking write-only open of a pipe with no reader fails.
        const QString pipe = m_folder.filePath(u"microphone"_qs);
        m_previousSource = pactl({u"get-default-source"_qs});
        m_module = pactl({u"load-module"_qs, u"module-pipe-source"_qs,
                          u"source_name="_qs + QString::fromLatin1(microphoneSource), u"file="_qs + pipe,
                          u"format=s16le"_qs, u"rate=16000"_qs, u"channels=1"_qs});
        QVERIFY(!m_module.isEmpty());
        m_feed = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        QVERIFY(m_feed >= 0);
        // From here on the microphone always hears something, silence between utterances.
        m_feedTimer.setInterval(feedMilliseconds);
        connect(&m_feedTimer, &QTimer::timeout, this, &SpeechRecognitionControllerTest::feed);
        m_feedTimer.start();
        pactl({u"set-default-source"_qs, QString::fromLatin1(microphoneSource)});
        // Qt 6.4 marks no PulseAudio source as the default (its default input is the first
        // listed), so the controllers are given this one by name.
        QTRY_VERIFY_WITH_TIMEOUT(!microphone().isNull(), 5000);
    }

    void cleanupTestCase()
    {
        m_feedTimer.stop();
        if (m_feed >= 0) {
            ::close(m_feed);
        }
        if (!m_previousSource.isEmpty()) {
            pactl({u"set-default-source"_qs, m_previousSource});
        }
        if (!m_module.isEmpty()) {
            pactl({u"unload-module"_qs, m_module});
        }
    }

    // Speech left over by a failed test would otherwise be said into the next one.
    void cleanup() { m_pending.clear(); }

    void aServerGivesTheLiveTranscriptThenTheFinalOne()
    {
        TestHttpServer server;
        server.enqueue({200, R"({"status": "ok"})"}); // /health
        server.enqueue(text("I"));
        for (int answer = 0; answer < 30; ++answer) {
            server.enqueue(text("I like apples"));
        }
        const auto recognition = controller(server.url(u"/v1/audio/transcriptions"_qs));
        QSignalSpy finished(recognition.get(), &SpeechRecognitionController::finished);
        recognition->startExpecting(u"en-US"_qs, u"apple"_qs, {}, false);
        QVERIFY(!recognition->isListening()); // asking the server first
        QTRY_VERIFY(recognition->isListening());
        say(u"I like apples"_qs);
        // The first live answer shows while listening goes on.
        QTRY_COMPARE_WITH_TIMEOUT(recognition->transcript(), u"I"_qs, 5000);
        QVERIFY(recognition->isListening());
        QTRY_COMPARE_WITH_TIMEOUT(recognition->transcript(), u"I like apples"_qs, 5000);
        QVERIFY(saidAll());
        // All speech has been fed; another 1.2 s is recorded before finishing.
        QTest::qWait(1200);
        // finish does not stop at once: the controller stays listening and finishing until the
        // final answer comes, then finished fires once.
        recognition->finish();
        QVERIFY(recognition->isListening());
        QVERIFY(recognition->isFinishing());
        QTRY_VERIFY(!recognition->isListening());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(recognition->transcript(), u"I like apples"_qs);
        QCOMPARE(recognition->errorMessage(), QString());

        // The requests: "/health", then the growing recording, each a 16 kHz mono WAV in
        // English; the last (the final one) holds what espeak-ng said.
        const QList<TestHttpServer::Request>& requests = server.requests();
        // At least the health check and three transcription requests.
        QVERIFY(requests.size() >= 4);
        QCOMPARE(requests.first().target, QByteArray("/health"));
        qsizetype previousSize = 0;
        for (qsizetype index = 1; index < requests.size(); ++index) {
            const TestHttpServer::Request& request = requests[index];
            QCOMPARE(request.target, QByteArray("/v1/audio/transcriptions"));
            QCOMPARE(MultipartForm::field(request.body, "language"), QByteArray("en"));
            const QByteArray wav = MultipartForm::wav(request.body);
            // Fields of the standard 44-byte WAV header: channels at 22, sample rate at 24, bits
            // per sample at 34; here mono, 16000 Hz, 16 bits.
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
            QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(16000));
            QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
            // Each request sends the whole recording so far, so sizes never shrink.
            QVERIFY(wav.size() >= previousSize);
            previousSize = wav.size();
        }
        const QByteArray recorded = WavAudio::samplesOf(MultipartForm::wav(requests.last().body));
        QVERIFY2(loudness(recorded) > 100, "the microphone recorded the speech");
        // 32000 bytes is one second of 16-bit audio at 16 kHz.
        QVERIFY(recorded.size() > 2 * 16000); // more than a second
    }

    void russianGoesToTheServer()
    {
        TestHttpServer server;
        server.enqueue({200, "{}"});
        for (int answer = 0; answer < 30; ++answer) {
            server.enqueue(text("яблоко"));
        }
        const auto recognition = controller(server.url(u"/inference"_qs));
        recognition->start(u"ru-RU"_qs);
        QTRY_VERIFY(recognition->isListening());
        QTRY_COMPARE_WITH_TIMEOUT(recognition->transcript(), u"яблоко"_qs, 5000);
        // ru-RU is sent as the language "ru".
        QCOMPARE(MultipartForm::field(server.requests().last().body, "language"), QByteArray("ru"));
        recognition->stop(true);
    }

    void serverFailuresEndTheRun_data()
    {
        QTest::addColumn<TestHttpServer::Answer>("answer");
        QTest::addColumn<QString>("message");
        // After a first answer "hello", the third response fails: with an HTTP error, or with no
        // answer before the controller's timeout.
        QTest::newRow("an error status") << TestHttpServer::Answer{503, "{}"}
                                         << u"Сервер распознавания речи ответил ошибкой (HTTP 503)"_qs;
        QTest::newRow("no answer in time") << TestHttpServer::Answer{200, "{}", 0, true}
                                           << u"Сервер распознавания речи не ответил вовремя."_qs;
    }
    void serverFailuresEndTheRun()
    {
        QFETCH(TestHttpServer::Answer, answer);
        QFETCH(QString, message);
        TestHttpServer server;
        server.enqueue({200, "{}"});
        server.enqueue(text("hello"));
        server.enqueue(answer);
        // The 1500 ms timeout is what the no-answer row runs into.
        const auto recognition = controller(server.url(u"/inference"_qs), 1500ms);
        recognition->start(u"en-US"_qs);
        QTRY_VERIFY(recognition->isListening());
        QTRY_COMPARE_WITH_TIMEOUT(recognition->transcript(), u"hello"_qs, 5000);
        // The failure ends listening, and the transcript already shown stays.
        QTRY_COMPARE_WITH_TIMEOUT(recognition->errorMessage(), message, 8000);
        QVERIFY(!recognition->isListening());
        QCOMPARE(recognition->transcript(), u"hello"_qs); // what came before stays
    }

    void stoppingMidRunDropsWhatIsInFlight()
    {
        TestHttpServer server;
        server.enqueue({200, "{}"});
        // The first transcription answer is held back 1500 ms, so it is still in flight at the
        // stop.
        server.enqueue(text("too late", 1500));
        const auto recognition = controller(server.url(u"/inference"_qs));
        recognition->start(u"en-US"_qs);
        QTRY_VERIFY(recognition->isListening());
        QVERIFY(server.waitForRequests(2));
        recognition->stop(true);
        QVERIFY(!recognition->isListening());
        // The stop closes the request's connection without waiting for the answer.
        QVERIFY(server.waitForClosedUnanswered(1));
        // Longer than the held answer's delay: its text never lands, and no new request is sent.
        QTest::qWait(2000);
        QCOMPARE(recognition->transcript(), QString());
        QCOMPARE(server.requests().size(), 2); // nothing more was sent
        recognition->stop(true);               // idle: harmless
        QVERIFY(!recognition->isListening());
    }

    void aSecondStartEndsTheFirst()
    {
        TestHttpServer server;
        server.enqueue({200, "{}"});
        // The first run's answer is held 800 ms; the second run asks for a health check again,
        // hence a second "{}".
        server.enqueue(text("first run", 800));
        server.enqueue({200, "{}"});
        for (int answer = 0; answer < 30; ++answer) {
            server.enqueue(text("second run"));
        }
        const auto recognition = controller(server.url(u"/inference"_qs));
        recognition->start(u"en-US"_qs);
        QTRY_VERIFY(recognition->isListening());
        QVERIFY(server.waitForRequests(2));
        recognition->start(u"en-US"_qs);
        // The second start ends the first at once and clears its transcript, before its own health
        // check is answered.
        QVERIFY(!recognition->isListening());
        QCOMPARE(recognition->transcript(), QString());
        QTRY_VERIFY(recognition->isListening());
        QTRY_COMPARE_WITH_TIMEOUT(recognition->transcript(), u"second run"_qs, 5000);
        // The first run's held request was closed unanswered.
        QVERIFY(server.closedUnanswered() >= 1);
        recognition->stop(true);
    }

    void pocketSphinxJudgesThroughTheMicrophone_data()
    {
        QTest::addColumn<QString>("said");
        QTest::addColumn<SpokenAnswerJudge::Verdict>("verdict");
        QTest::newRow("the expected word") << u"yellow"_qs << SpokenAnswerJudge::Verdict::correct;
        // Another word is heard as a word that is not the answer: the game calls it wrong.
        QTest::newRow("another word") << u"banana"_qs << SpokenAnswerJudge::Verdict::wrong;
    }
    void pocketSphinxJudgesThroughTheMicrophone()
    {
        QFETCH(QString, said);
        QFETCH(SpokenAnswerJudge::Verdict, verdict);
        const auto recognition = controller(); // no server set
        // The expected word among three others, recognised by pocketsphinx since no server is set.
        recognition->startExpecting(u"en-US"_qs, u"yellow"_qs, {u"banana"_qs, u"window"_qs, u"river"_qs},
                                    false);
        QTRY_VERIFY(recognition->isListening());
        // About 300 ms of silence before the word and 600 ms after it.
        QTest::qWait(300);
        say(said);
        QVERIFY(saidAll());
        QTest::qWait(600);
        recognition->finish();
        QTRY_VERIFY_WITH_TIMEOUT(!recognition->isListening(), 20000);
        // What pocketsphinx heard, printed to explain a wrong verdict.
        qInfo() << "heard" << PocketSphinxRecognizer::shared()->lastHypothesis();
        QCOMPARE(SpokenAnswerJudge::verdict({recognition->transcript(), true}, u"yellow"_qs), verdict);
        QCOMPARE(recognition->errorMessage(), QString());
    }

    void russianWithoutAServerIsUnavailable()
    {
        const auto recognition = controller();
        recognition->start(u"ru-RU"_qs);
        // Without a server, Russian fails with this message and listening never starts.
        QTRY_COMPARE(recognition->errorMessage(), u"Распознавание речи сейчас недоступно."_qs);
        QVERIFY(!recognition->isListening());
    }

    void noMicrophoneAsksForAccessInTheSoundSettings()
    {
        LexorinSettings settings(m_folder.filePath(u"Lexorin.conf"_qs));
        // A null device stands for having no microphone.
        SpeechRecognitionController recognition(settings, PocketSphinxRecognizer::shared(), QAudioDevice());
        recognition.start(u"en-US"_qs);
        // Checked without waiting: start has set the error before it returns.
        QCOMPARE(recognition.errorMessage(),
                 u"Разрешите Lexorin доступ к микрофону и распознаванию речи в настройках звука."_qs);
        QVERIFY(!recognition.isListening());
    }
};

QTEST_MAIN(SpeechRecognitionControllerTest)
#include "tst_speechrecognitioncontroller.moc"
