#include "AudioThread.h"
#include "EchoCanceller.h"
#include "EchoReferenceTape.h"
#include "StandInAgentService.h"
#include "TutorAudioPipeline.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <QtMath>

#include <cmath>

namespace {

QList<qint16> samplesOf(const QByteArray& pcm)
{
    QList<qint16> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.constData(), size_t(samples.size()) * 2);
    return samples;
}

QByteArray pcmOf(const QList<double>& samples)
{
    QByteArray pcm(samples.size() * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        out[i] = qint16(std::clamp(std::lround(samples[i]), -32768L, 32767L));
    }
    return pcm;
}

// The power of one frequency in PCM16 (Goertzel), per sample.
double powerAt(const QByteArray& pcm, double hertz, int rate)
{
    const QList<qint16> samples = samplesOf(pcm);
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hertz / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (const qint16 sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power =
        previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    return samples.isEmpty() ? 0 : power / double(samples.size() * samples.size());
}

double totalPower(const QByteArray& pcm)
{
    const QList<qint16> samples = samplesOf(pcm);
    double sum = 0;
    for (const qint16 sample : samples) {
        sum += double(sample) * sample;
    }
    return samples.isEmpty() ? 0 : sum / double(samples.size());
}

double decibels(double ratio)
{
    return 10.0 * std::log10(std::max(ratio, 1e-12));
}

bool pactl(const QStringList& arguments, QString* out = nullptr)
{
    QProcess process;
    process.start(u"pactl"_qs, arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return false;
    }
    if (out) {
        *out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    return true;
}

} // namespace

// Taking the tutor's own voice out of the microphone: the canceller on a simulated echo
// path, then the real pipeline on a virtual microphone (a null sink whose monitor is the
// microphone, so everything played is heard back), with and without echo cancelling.
// The measured figures are printed; the checks hold the canceller to a floor.
class EchoCancellationTest : public QObject {
    Q_OBJECT

private:
    QString m_loopModule;
    QString m_microphoneModule;

    struct Heard {
        QByteArray pcm;
    };

    // Plays `tone` through a pipeline on the virtual microphone while `learner` (if any)
    // sounds into it too, and returns what the pipeline hands on.
    QByteArray roundTrip(bool cancel, const QByteArray& tone, const QByteArray& learner)
    {
        auto* pipeline = new TutorAudioPipeline({16000, 16000, std::chrono::milliseconds(80), cancel,
                                                 QByteArray("tutormic"), QByteArray("tutorloop")});
        pipeline->moveToThread(AudioThread::shared());
        QByteArray heard;
        bool opened = false;
        connect(pipeline, &TutorAudioPipeline::chunkReady, this,
                [&heard](const QByteArray& pcm) { heard.append(pcm); });
        connect(pipeline, &TutorAudioPipeline::opened, this, [&opened] { opened = true; });
        QMetaObject::invokeMethod(pipeline, &TutorAudioPipeline::open);
        if (!QTest::qWaitFor([&opened] { return opened; }, 10000)) {
            return {};
        }
        QTest::qWait(1500); // the sound server's first buffer
        QProcess voice;
        if (!learner.isEmpty()) {
            voice.start(u"pacat"_qs, {u"--playback"_qs, u"--device=tutorloop"_qs, u"--format=s16le"_qs,
                                      u"--rate=16000"_qs, u"--channels=1"_qs, u"--latency-msec=50"_qs});
            voice.waitForStarted();
            voice.write(learner);
            voice.closeWriteChannel();
        }
        heard.clear();
        QMetaObject::invokeMethod(pipeline, [pipeline, tone] { pipeline->play(1, tone); });
        QTest::qWait(int(tone.size() / 32) + 300);
        if (!learner.isEmpty()) {
            voice.waitForFinished(5000);
        }
        QMetaObject::invokeMethod(pipeline, [pipeline] {
            pipeline->close();
            pipeline->deleteLater();
        });
        return heard;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pactl({u"load-module"_qs, u"module-null-sink"_qs, u"sink_name=tutorloop"_qs, u"rate=16000"_qs,
                       u"channels=1"_qs},
                      &m_loopModule));
        // Qt lists no monitor as a microphone: the monitor behind a source of its own.
        QVERIFY(pactl({u"load-module"_qs, u"module-remap-source"_qs, u"source_name=tutormic"_qs,
                       u"master=tutorloop.monitor"_qs},
                      &m_microphoneModule));
    }

    void cleanupTestCase()
    {
        if (!m_microphoneModule.isEmpty()) {
            pactl({u"unload-module"_qs, m_microphoneModule});
        }
        if (!m_loopModule.isEmpty()) {
            pactl({u"unload-module"_qs, m_loopModule});
        }
    }

    // A simulated room: the far end comes back delayed and quieter, mixed with the
    // learner's own voice (a 1 kHz tone). After two seconds of adaptation the echo is down
    // by the figure printed, the learner's voice kept.
    void theCancellerOnASimulatedEcho_data()
    {
        QTest::addColumn<bool>("noise"); // the far end: white noise, or a 440 Hz tone
        QTest::addColumn<int>("delayMs");
        QTest::newRow("noise, 40 ms") << true << 40;
        QTest::newRow("noise, 200 ms") << true << 200;
        QTest::newRow("tone, 120 ms") << false << 120;
    }
    void theCancellerOnASimulatedEcho()
    {
        QFETCH(bool, noise);
        QFETCH(int, delayMs);
        const int rate = 16000;
        const int seconds = 4;
        QRandomGenerator random(7);
        QList<double> far(rate * seconds);
        for (qsizetype i = 0; i < far.size(); ++i) {
            far[i] = noise ? (random.generateDouble() * 2 - 1) * 8000
                           : 8000 * std::sin(2 * M_PI * 440 * double(i) / rate);
        }
        const qsizetype delay = qsizetype(rate) * delayMs / 1000;
        QList<double> echoOnly(far.size());
        QList<double> withLearner(far.size());
        for (qsizetype i = 0; i < far.size(); ++i) {
            const double echo =
                i >= delay ? 0.5 * far[i - delay] + (i >= delay + 40 ? 0.2 * far[i - delay - 40] : 0) : 0;
            echoOnly[i] = echo;
            withLearner[i] = echo + 2000 * std::sin(2 * M_PI * 1000 * double(i) / rate);
        }
        const auto cancelled = [&](const QList<double>& microphone) {
            EchoCanceller canceller(rate, rate / 50, rate * 400 / 1000);
            const QByteArray mic = pcmOf(microphone);
            const QByteArray played = pcmOf(far);
            QByteArray out;
            for (qsizetype at = 0; at + canceller.frameBytes() <= mic.size(); at += canceller.frameBytes()) {
                out.append(canceller.process(mic.mid(at, canceller.frameBytes()),
                                             played.mid(at, canceller.frameBytes())));
            }
            return out;
        };
        const qsizetype lastSecond = qsizetype(rate) * 2 * (seconds - 1);
        const QByteArray echoIn = pcmOf(echoOnly).mid(lastSecond);
        const QByteArray echoOut = cancelled(echoOnly).mid(lastSecond);
        const double reduction = decibels(totalPower(echoIn) / totalPower(echoOut));
        const QByteArray mixedOut = cancelled(withLearner).mid(lastSecond);
        const QByteArray learnerIn = pcmOf(withLearner).mid(lastSecond);
        const double learnerLoss = decibels(powerAt(learnerIn, 1000, rate) / powerAt(mixedOut, 1000, rate));
        qInfo("simulated echo (%s, %d ms): echo down %.1f dB, the learner's voice down %.1f dB",
              noise ? "noise" : "tone", delayMs, reduction, learnerLoss);
        QVERIFY2(reduction >= 15, qPrintable(QString::number(reduction)));
        QVERIFY2(learnerLoss <= 6, qPrintable(QString::number(learnerLoss)));
    }

    // The real path: the pipeline plays a 523 Hz tone into the virtual microphone's sink and
    // hears it back, with the learner's 1 kHz tone mixed in; with echo cancelling the tone
    // is down by the figure printed and the learner's voice is kept.
    void theRealPipelineOnAVirtualMicrophone()
    {
        const QByteArray tone = StandInAgentService::tone(523, 5000, 16000, 0.4);
        const QByteArray learner = StandInAgentService::tone(1000, 6000, 16000, 0.1);
        const QByteArray plain = roundTrip(false, tone, learner);
        const QByteArray cancelled = roundTrip(true, tone, learner);
        QVERIFY(plain.size() > 16000 * 2 * 3);
        QVERIFY(cancelled.size() > 16000 * 2 * 3);
        // The last two seconds of the tone (the canceller has had three to learn the path).
        const auto window = [](const QByteArray& pcm) {
            return pcm.mid(16000 * 2 * 2, 16000 * 2 * 2);
        };
        const double echoPlain = powerAt(window(plain), 523, 16000);
        const double echoCancelled = powerAt(window(cancelled), 523, 16000);
        const double voicePlain = powerAt(window(plain), 1000, 16000);
        const double voiceCancelled = powerAt(window(cancelled), 1000, 16000);
        QVERIFY2(echoPlain > 100 * powerAt(window(plain), 700, 16000), "the tone was not heard back");
        const double reduction = decibels(echoPlain / echoCancelled);
        const double learnerLoss = decibels(voicePlain / voiceCancelled);
        qInfo("virtual microphone: the tutor's tone down %.1f dB, the learner's voice down %.1f dB",
              reduction, learnerLoss);
        QVERIFY2(reduction >= 12, qPrintable(QString::number(reduction)));
        QVERIFY2(learnerLoss <= 6, qPrintable(QString::number(learnerLoss)));
    }

    // The far end on the microphone's time line: placed where it sounds, silence elsewhere.
    void theReferenceTape()
    {
        EchoReferenceTape tape(8);
        const auto pcm = [](std::initializer_list<qint16> samples) {
            return QByteArray(reinterpret_cast<const char*>(std::data(samples)),
                              qsizetype(samples.size()) * 2);
        };
        QCOMPARE(tape.read(0, 2), pcm({0, 0}));
        tape.record(100, pcm({1, 2, 3}));
        QCOMPARE(tape.read(99, 5), pcm({0, 1, 2, 3, 0}));
        tape.record(105, pcm({6, 7})); // a gap of silence, then more
        QCOMPARE(tape.read(100, 7), pcm({1, 2, 3, 0, 0, 6, 7}));
        tape.record(102, pcm({9})); // over what was there
        QCOMPARE(tape.read(101, 2), pcm({2, 9}));
        tape.record(110, pcm({5, 5})); // past the capacity: the oldest go
        QCOMPARE(tape.read(100, 4), pcm({0, 0, 0, 0}));
        QCOMPARE(tape.read(104, 8), pcm({0, 6, 7, 0, 0, 0, 5, 5}));
        tape.clear();
        QCOMPARE(tape.read(110, 2), pcm({0, 0}));
    }
};

QTEST_GUILESS_MAIN(EchoCancellationTest)
#include "tst_echocancellation.moc"
