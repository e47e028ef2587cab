/*
 * Exercises the speech stack with generated and synthesised audio. A square-wave tone feeds WAV
 * encoding and parsing. TestHttpServer queues scripted replies and records each request the
 * transcription client sends. awaited() turns each asynchronous recognize, prepare or isHealthy
 * call into an outcome that holds either a value or an error. The test object owns one
 * QNetworkAccessManager, shared by every recognizer that server() builds, and one temporary folder
 * where spoken() writes espeak-ng output. The pocketsphinx cases need espeak-ng on the path and
 * the US English model installed; the rest need only the local HTTP server.
 */
#include "AsyncTest.h"
#include "MultipartForm.h"
#include "TestHttpServer.h"
#include "common/CancellationError.h"
#include "common/NetworkError.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechRecognitionError.h"
#include "speech/SpeechRecognizerChoice.h"
#include "speech/SpokenAnswerJudge.h"
#include "speech/TranscriptionServerRecognizer.h"
#include "speech/WavAudio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

using namespace std::chrono_literals;

// Registered so that Verdict can serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(SpokenAnswerJudge::Verdict)

namespace {

// Returns little-endian 16-bit mono samples at WavAudio::sampleRate. The byte count is samples per
// millisecond × milliseconds × 2, so at 16,000 Hz, 100 ms gives 1600 samples in 3200 bytes. The
// value flips between +3000 and -3000 every 32 samples, a 64-sample square wave, which is 250 Hz
// at 16 kHz.
QByteArray tone(int milliseconds)
{
    QByteArray samples(WavAudio::sampleRate / 1000 * milliseconds * 2, Qt::Uninitialized);
    for (qsizetype index = 0; index < samples.size() / 2; ++index) {
        qToLittleEndian(qint16(index % 64 < 32 ? 3000 : -3000), samples.data() + 2 * index);
    }
    return samples;
}

} // namespace

// Speech recognition below the microphone: WAV files, the transcription-server client
// against a stand-in server over real HTTP, the choice of a back end, the judge, and
// pocketsphinx on words that espeak-ng speaks.
class SpeechRecognitionTest : public QObject {
    Q_OBJECT

private:
    // Shared by every recognizer that server() builds, and it lives as long as the test object.
    QNetworkAccessManager m_session;
    // Holds spoken.wav, which each spoken() call overwrites, and gives the path of the missing
    // model in whatPocketSphinxCannotDo.
    QTemporaryDir m_folder;

    // The URL provider always returns url. The default 5-second timeout is shortened only in the
    // slow-server case.
    std::shared_ptr<TranscriptionServerRecognizer> server(const QUrl& url,
                                                          std::chrono::milliseconds timeout = 5000ms)
    {
        return std::make_shared<TranscriptionServerRecognizer>(
            &m_session, [url]() -> std::optional<QUrl> { return url; }, timeout);
    }

    // A recording of espeak-ng saying `text`, as the program's samples.
    QByteArray spoken(const QString& text, const QString& voice = u"en-us"_qs)
    {
        const QString path = m_folder.filePath(u"spoken.wav"_qs);
        QProcess espeak;
        espeak.start(u"espeak-ng"_qs, {u"-v"_qs, voice, u"-w"_qs, path, text});
        // Waits at most 20 seconds. If the process fails to start, times out or exits non-zero, an
        // empty array comes back, which pocketSphinxVerdicts rejects with its emptiness check.
        if (!espeak.waitForFinished(20000) || espeak.exitCode() != 0) {
            qWarning() << "espeak-ng failed" << espeak.readAllStandardError();
            return {};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        // samplesOf converts espeak-ng's WAV into the program's sample layout, by the same path
        // any other WAV file takes.
        return WavAudio::samplesOf(file.readAll());
    }

private slots:
    void aRecordingBecomesACanonicalWav()
    {
        const QByteArray samples = tone(100);
        const QByteArray wav = WavAudio::fromSamples(samples);
        // fromSamples writes a 44-byte header followed by the samples unchanged. In the standard
        // RIFF layout, offset 22 is the channel count, 24 the sample rate and 34 the bits per
        // sample.
        QCOMPARE(wav.size(), 44 + samples.size());
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));     // mono
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(16000)); // rate
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));    // bits
        // Reading the file back returns exactly the samples that were written.
        QCOMPARE(WavAudio::samplesOf(wav), samples);
    }

    void otherWavFilesAreMixedAndResampled()
    {
        // 22,050 Hz stereo, one channel silent: half the level, 16/22.05 of the frames.
        QByteArray stereo;
        // 22,050 frames make one second, with the left channel at 8000 and the right at 0.
        for (int frame = 0; frame < 22050; ++frame) {
            char bytes[4];
            qToLittleEndian(qint16(8000), bytes);
            qToLittleEndian(qint16(0), bytes + 2);
            stereo.append(bytes, 4);
        }
        // An empty canonical file is patched into a stereo 22,050 Hz header, with offset 40 set to
        // the data size, and then the frames are appended.
        QByteArray wav = WavAudio::fromSamples({});
        qToLittleEndian(quint16(2), wav.data() + 22);
        qToLittleEndian(quint32(22050), wav.data() + 24);
        qToLittleEndian(quint32(stereo.size()), wav.data() + 40);
        wav += stereo;
        const QByteArray samples = WavAudio::samplesOf(wav);
        // One second at 16 kHz gives 16,000 samples, and the mixed level is (8000 + 0) / 2 = 4000.
        // Byte 2000 is sample 1000, well inside the constant signal.
        QCOMPARE(samples.size() / 2, 16000);
        QCOMPARE(qFromLittleEndian<qint16>(samples.constData() + 2000), qint16(4000));
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Each row damages a valid 10 ms file in one way. Offset 34 is the bits per sample and
        // offset 20 the format code. Keeping 36 bytes ends the file just before the data chunk,
        // and keeping 30 ends it inside the format chunk.
        const QByteArray good = WavAudio::fromSamples(tone(10));
        QByteArray eightBit = good;
        qToLittleEndian(quint16(8), eightBit.data() + 34);
        QByteArray compressed = good;
        qToLittleEndian(quint16(3), compressed.data() + 20);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not RIFF") << QByteArray("OggS") + good.mid(4);
        QTest::newRow("8-bit") << eightBit;
        QTest::newRow("floating point") << compressed;
        QTest::newRow("no data chunk") << good.left(36);
        QTest::newRow("cut inside the format") << good.left(30);
    }
    void unreadableFiles()
    {
        QFETCH(QByteArray, file);
        try {
            WavAudio::samplesOf(file);
            // Reaching this line means nothing was thrown, which counts as a failure. Any other
            // exception type escapes the catch and also fails the test.
            QFAIL("read");
        } catch (const SpeechRecognitionError& error) {
            QCOMPARE(error.kind(), SpeechRecognitionError::Kind::unreadableAudio);
        }
    }

    void aDataChunkLongerThanTheFileIsReadAsFarAsItGoes()
    {
        QByteArray wav = WavAudio::fromSamples(tone(10));
        qToLittleEndian(quint32(0xFFFFFFF0), wav.data() + 40); // a recording still being written
        // The declared size is far beyond the 320 bytes present. Reading stops at the end of the
        // file and returns the whole tone.
        QCOMPARE(WavAudio::samplesOf(wav), tone(10));
    }

    void theServerIsSentTheRecordingAndTheLanguage()
    {
        TestHttpServer stand;
        // The transcript comes back with its surrounding spaces and newline trimmed.
        stand.enqueue({200, R"({"text": "  Яблоко \n"})"});
        const auto recognizer = server(stand.url(u"/v1/audio/transcriptions"_qs));
        const QByteArray samples = tone(300);
        const auto outcome =
            awaited(recognizer->recognize(samples, {u"ru-RU"_qs, {u"яблоко"_qs, {}, false}}, {}));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->transcript, u"Яблоко"_qs);
        QVERIFY(outcome.value->recognised);

        QCOMPARE(stand.requests().size(), 1);
        const TestHttpServer::Request& request = stand.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/audio/transcriptions"));
        // The body is multipart form data with a file part named speech.wav plus language and
        // model fields, which MultipartForm pulls out of the raw bytes.
        QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/2.0"));
        QCOMPARE(MultipartForm::field(request.body, "language"), QByteArray("ru"));
        QCOMPARE(MultipartForm::field(request.body, "model"), QByteArray("whisper-1"));
        QVERIFY(request.body.contains("name=\"file\"; filename=\"speech.wav\""));
        // The uploaded file is a canonical mono, 16 kHz, 16-bit WAV and carries exactly the
        // samples passed to recognize.
        const QByteArray wav = MultipartForm::wav(request.body);
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 22), quint16(1));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(16000));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 34), quint16(16));
        QCOMPARE(WavAudio::samplesOf(wav), samples);
    }

    void serverFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The kind is stored as int, so the column needs no metatype declaration for the enum.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("server error")
            << 500 << QByteArray("{}") << int(SpeechRecognitionError::Kind::serverRejected)
            << u"Сервер распознавания речи ответил ошибкой (HTTP 500)"_qs;
        QTest::newRow("not JSON") << 200 << QByteArray("hello")
                                  << int(SpeechRecognitionError::Kind::invalidAnswer)
                                  << u"Сервер распознавания речи вернул неожиданный ответ"_qs;
        QTest::newRow("no text") << 200 << QByteArray(R"({"txt": "a"})")
                                 << int(SpeechRecognitionError::Kind::invalidAnswer)
                                 << u"Сервер распознавания речи вернул неожиданный ответ"_qs;
    }
    void serverFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        QFETCH(QString, message);
        TestHttpServer stand;
        stand.enqueue({status, body});
        const auto outcome =
            awaited(server(stand.url(u"/inference"_qs))->recognize(tone(100), {u"en-US"_qs, {}}, {}));
        const auto error = outcome.errorAs<SpeechRecognitionError>();
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->description(), message);
    }

    void anEmptyTranscriptIsNotRecognised()
    {
        TestHttpServer stand;
        // A whitespace-only transcript trims to empty, so the outcome succeeds but is marked not
        // recognised, and the judge agrees.
        stand.enqueue({200, R"({"text": " "})"});
        const auto outcome =
            awaited(server(stand.url(u"/inference"_qs))->recognize(tone(100), {u"en-US"_qs, {}}, {}));
        QVERIFY(outcome.value);
        QVERIFY(!outcome.value->recognised);
        QCOMPARE(SpokenAnswerJudge::verdict(*outcome.value, u"apple"_qs),
                 SpokenAnswerJudge::Verdict::notRecognised);
    }

    void aSlowServerTimesOutAndAStopAbortsAtOnce()
    {
        TestHttpServer stand;
        // The reply is held back 3000 ms while the client gives up after 300 ms, so the outcome is
        // a timed-out NetworkError rather than the late text.
        stand.enqueue({200, R"({"text": "late"})", 3000});
        const auto outcome =
            awaited(server(stand.url(u"/inference"_qs), 300ms)->recognize(tone(100), {u"en-US"_qs, {}}, {}));
        const auto error = outcome.errorAs<NetworkError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), NetworkError::Kind::timedOut);

        stand.enqueue({200, R"({"text": "never"})", 0, true});
        std::stop_source stop;
        // The stop is requested 200 ms in, while awaited waits. Finishing in under 2 seconds, well
        // before the 5-second default timeout, shows the request is aborted rather than waited
        // out.
        QTimer::singleShot(200, [&stop] { stop.request_stop(); });
        QElapsedTimer clock;
        clock.start();
        const auto stopped = awaited(
            server(stand.url(u"/inference"_qs))->recognize(tone(100), {u"en-US"_qs, {}}, stop.get_token()));
        QVERIFY(stopped.errorAs<CancellationError>());
        QVERIFY(clock.elapsed() < 2000);
        // Both the timed-out request and the stopped one should leave the server with connections
        // closed without an answer.
        QVERIFY(stand.waitForClosedUnanswered(2));
    }

    void health_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("ready") << 200 << true;
        QTest::newRow("loading its model") << 503 << false;
        QTest::newRow("no such page") << 404 << false;
    }
    void health()
    {
        QFETCH(int, status);
        QFETCH(bool, healthy);
        TestHttpServer stand;
        stand.enqueue({status, R"({"status":"ok"})"});
        // The probe goes to /health on the same host and drops both the configured path and its
        // query. Only status 200 counts as healthy, and other statuses give false rather than an
        // error.
        const auto outcome = awaited(server(stand.url(u"/v1/audio/transcriptions?x=1"_qs))->isHealthy({}));
        QCOMPARE(outcome.value, std::optional<bool>(healthy));
        QCOMPARE(stand.requests().first().target, QByteArray("/health"));
    }

    void theChoiceOfBackEnd()
    {
        // The same shared offline recognizer is reused in every block below.
        const auto offline = PocketSphinxRecognizer::shared();
        // A healthy server serves both languages.
        {
            TestHttpServer stand;
            // Replies are served in queue order: the first answers the health probe made by
            // prepare, the second answers the recognition.
            stand.enqueue({200, "{}"});
            stand.enqueue({200, R"({"text": "привет"})"});
            SpeechRecognizerChoice choice(server(stand.url(u"/inference"_qs)), offline);
            QVERIFY(awaited(choice.prepare(u"ru-RU"_qs, {})).value);
            QCOMPARE(choice.backend(), SpeechRecognizerChoice::Backend::server);
            QCOMPARE(awaited(choice.recognize(tone(100), {u"ru-RU"_qs, {}}, {})).value->transcript,
                     u"привет"_qs);
        }
        // A server without "/health" is taken when its first request answers.
        {
            TestHttpServer stand;
            // A 404 probe leaves the choice undecided after prepare, and the first successful
            // recognition then settles it on the server.
            stand.enqueue({404, "{}"});
            stand.enqueue({200, R"({"text": "hello"})"});
            SpeechRecognizerChoice choice(server(stand.url(u"/inference"_qs)), offline);
            QVERIFY(awaited(choice.prepare(u"ru-RU"_qs, {})).value);
            QCOMPARE(choice.backend(), SpeechRecognizerChoice::Backend::undecided);
            QCOMPARE(awaited(choice.recognize(tone(100), {u"ru-RU"_qs, {}}, {})).value->transcript,
                     u"hello"_qs);
            QCOMPARE(choice.backend(), SpeechRecognizerChoice::Backend::server);
        }
        // Nobody at the address: English goes to pocketsphinx, Russian is unavailable.
        QUrl nobody;
        {
            TestHttpServer stand;
            // The server is destroyed at the end of this block, leaving an address where nothing
            // listens.
            nobody = stand.url(u"/inference"_qs);
        }
        {
            SpeechRecognizerChoice choice(server(nobody), offline);
            // For English, the unreachable server is passed over in favour of pocketsphinx, which
            // the choice then reports as the offline backend.
            QVERIFY(awaited(choice.prepare(u"en-US"_qs, {})).value);
            const auto outcome =
                awaited(choice.recognize(tone(300), {u"en-US"_qs, {u"apple"_qs, {}, false}}, {}));
            QVERIFY(outcome.value);
            QVERIFY(!outcome.value->recognised); // a tone is no apple
            QCOMPARE(choice.backend(), SpeechRecognizerChoice::Backend::offline);
        }
        {
            SpeechRecognizerChoice choice(server(nobody), offline);
            QVERIFY(awaited(choice.prepare(u"ru-RU"_qs, {})).value);
            const auto error =
                awaited(choice.recognize(tone(300), {u"ru-RU"_qs, {}}, {})).errorAs<SpeechRecognitionError>();
            QVERIFY(error);
            QCOMPARE(error->description(), u"Распознавание речи сейчас недоступно."_qs);
        }
        // No server set: Russian is refused before anything is recorded.
        {
            SpeechRecognizerChoice choice(nullptr, offline);
            // With no server at all, Russian fails already in prepare with the unavailable kind,
            // while English is still accepted.
            const auto error = awaited(choice.prepare(u"ru-RU"_qs, {})).errorAs<SpeechRecognitionError>();
            QVERIFY(error);
            QCOMPARE(error->kind(), SpeechRecognitionError::Kind::unavailable);
            QVERIFY(awaited(choice.prepare(u"en-GB"_qs, {})).value);
        }
    }

    void theJudge_data()
    {
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<SpokenAnswerJudge::Verdict>("verdict");
        using V = SpokenAnswerJudge::Verdict;
        // Matching ignores case and trailing punctuation and looks for the term as a whole word
        // anywhere in the transcript. Plurals, other forms and longer words that merely contain
        // the term are judged wrong.
        QTest::newRow("the term") << u"Apple."_qs << true << u"apple"_qs << V::correct;
        QTest::newRow("inside a sentence")
            << u"I like an apple a day"_qs << true << u"apple"_qs << V::correct;
        QTest::newRow("another word") << u"banana"_qs << true << u"apple"_qs << V::wrong;
        QTest::newRow("a plural") << u"apples"_qs << true << u"apple"_qs << V::wrong;
        QTest::newRow("inside a longer word") << u"pineapple"_qs << true << u"apple"_qs << V::wrong;
        QTest::newRow("another form") << u"bewilder"_qs << true << u"bewildered"_qs << V::wrong;
        // In phrases, short words such as to and the may be missing, but the remaining words must
        // all be present and in order.
        QTest::newRow("a phrase without its to")
            << u"I look forward"_qs << true << u"look forward to"_qs << V::correct;
        QTest::newRow("a phrase without the")
            << u"kick bucket"_qs << true << u"kick the bucket"_qs << V::correct;
        QTest::newRow("a phrase out of order")
            << u"bucket kick"_qs << true << u"kick the bucket"_qs << V::wrong;
        QTest::newRow("a phrase missing a word") << u"gave"_qs << true << u"gave up"_qs << V::wrong;
        QTest::newRow("Russian") << u"Яблоко"_qs << true << u"яблоко"_qs << V::correct;
        // An empty transcript, or one flagged as not recognised, is never judged, even when its
        // text matches.
        QTest::newRow("nothing heard") << u""_qs << true << u"apple"_qs << V::notRecognised;
        QTest::newRow("not recognised") << u"apple"_qs << false << u"apple"_qs << V::notRecognised;
    }
    void theJudge()
    {
        QFETCH(QString, transcript);
        QFETCH(bool, recognised);
        QFETCH(QString, expected);
        QFETCH(SpokenAnswerJudge::Verdict, verdict);
        QCOMPARE(SpokenAnswerJudge::verdict({transcript, recognised}, expected), verdict);
    }

    // Spoken by espeak-ng's US voice: the expected phrase is accepted (its reducible words
    // need not be heard), another deck term or a longer word is heard as itself and called
    // wrong, silence is not heard.
    void pocketSphinxVerdicts_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("said");
        QTest::addColumn<SpokenAnswerJudge::Verdict>("verdict");
        QTest::addColumn<QString>("transcript");
        using V = SpokenAnswerJudge::Verdict;
        // Each row is spoken by espeak-ng and must yield both the given verdict and the exact
        // transcript.
        QTest::newRow("the word") << u"river"_qs << u"river"_qs << V::correct << u"river"_qs;
        QTest::newRow("a phrase") << u"gave up"_qs << u"gave up"_qs << V::correct << u"gave up"_qs;
        QTest::newRow("a phrase ending in to")
            << u"look forward to"_qs << u"look forward to"_qs << V::correct << u"look forward to"_qs;
        QTest::newRow("another deck term") << u"apple"_qs << u"banana"_qs << V::wrong << u"banana"_qs;
        QTest::newRow("a longer word") << u"apple"_qs << u"pineapple"_qs << V::wrong << u"pineapple"_qs;
        QTest::newRow("silence") << u"apple"_qs << QString() << V::notRecognised << QString();
    }
    void pocketSphinxVerdicts()
    {
        QFETCH(QString, expected);
        QFETCH(QString, said);
        QFETCH(SpokenAnswerJudge::Verdict, verdict);
        QFETCH(QString, transcript);
        const auto offline = PocketSphinxRecognizer::shared();
        QVERIFY2(offline->handles(u"en-US"_qs), "the pocketsphinx-en-us model is installed");
        // The deck supplies other terms the recogniser may hear instead of the expected one. It
        // holds give up while one row expects gave up.
        const QStringList deck{u"banana"_qs, u"window"_qs, u"give up"_qs, u"river"_qs, u"yellow"_qs};
        // Digital silence, as a synthetic or trimmed recording gives it, is heard through
        // the recogniser's own noise floor.
        const QByteArray samples = said.isEmpty() ? QByteArray(32000, '\0') : spoken(said);
        QVERIFY(!samples.isEmpty());
        const auto outcome = awaited(offline->recognize(samples, {u"en-US"_qs, {expected, deck, false}}, {}));
        QVERIFY(outcome.value);
        // On failure, the message shows what pocketsphinx actually heard.
        QVERIFY2(SpokenAnswerJudge::verdict(*outcome.value, expected) == verdict,
                 qPrintable(u"heard as "_qs + offline->lastHypothesis()));
        // The transcript is the expected phrase in full, including to in the phrase row, and empty
        // for silence.
        QCOMPARE(outcome.value->transcript, transcript);
    }

    void pocketSphinxFindsTheTermInsideASentence()
    {
        const auto offline = PocketSphinxRecognizer::shared();
        // With the third field set to true, the term is found inside a longer utterance, and the
        // transcript shows only the term between ellipses.
        const SpeechExpectation useApple{u"apple"_qs, {u"banana"_qs}, true};
        const auto outcome =
            awaited(offline->recognize(spoken(u"I ate an apple today"_qs), {u"en-US"_qs, useApple}, {}));
        QVERIFY(outcome.value);
        QVERIFY2(outcome.value->recognised, qPrintable(offline->lastHypothesis()));
        QCOMPARE(outcome.value->transcript, u"… apple …"_qs);
    }

    void whatPocketSphinxCannotDo()
    {
        const auto offline = PocketSphinxRecognizer::shared();
        // pocketsphinx refuses three kinds of request: Russian, an expectation with no term, and a
        // term it has no pronunciation for. The last gets its own kind, unknownWords.
        const auto russian =
            awaited(offline->recognize(tone(100), {u"ru-RU"_qs, {u"яблоко"_qs, {}, false}}, {}));
        QCOMPARE(russian.errorAs<SpeechRecognitionError>()->kind(),
                 SpeechRecognitionError::Kind::unavailable);
        const auto nothingExpected = awaited(offline->recognize(tone(100), {u"en-US"_qs, {}}, {}));
        QCOMPARE(nothingExpected.errorAs<SpeechRecognitionError>()->kind(),
                 SpeechRecognitionError::Kind::unavailable);
        const auto unknown =
            awaited(offline->recognize(tone(100), {u"en-US"_qs, {u"zqxwv"_qs, {}, false}}, {}));
        QCOMPARE(unknown.errorAs<SpeechRecognitionError>()->kind(),
                 SpeechRecognitionError::Kind::unknownWords);
        // A missing model is unavailable too.
        PocketSphinxRecognizer missing(m_folder.filePath(u"no-model"_qs));
        QVERIFY(!missing.handles(u"en-US"_qs));
    }
};

QTEST_GUILESS_MAIN(SpeechRecognitionTest)
#include "tst_speechrecognition.moc"
