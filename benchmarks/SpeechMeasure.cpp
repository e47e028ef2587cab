// The judges of spoken answers, measured (./scripts/measure-speech). Every term of
// benchmarks/speech/terms.tsv (English words and phrases) is spoken by several espeak-ng
// voices and given to each engine as the answer to itself and as wrong answers: another
// deck term, a sound-alike and an unrelated word; benchmarks/speech/russian.tsv does the
// same with espeak-ng's Russian voice for the translation game. Each recording starts
// with half a second of silence and carries a faint noise floor, as a microphone gives
// them. Prints, per engine: correct answers accepted, wrong answers called wrong, wrong
// answers accepted, answers not heard, and the median decode time. A measurement, not a
// test: nothing fails on a slow machine.
#include "common/BlockingAwait.h"
#include "common/LexorinError.h"
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpeechRecognitionError.h"
#include "speech/SpokenAnswerJudge.h"
#include "speech/TranscriptionServerRecognizer.h"
#include "speech/WavAudio.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>

namespace {

struct Row {
    QString term;
    QString soundAlike;
    QString unrelated;
};

// Returns one Row per line that has exactly three tab-separated fields and does not start with
// '#'; any other line is dropped without notice. An unreadable file yields an empty list after a
// message on stderr, which main turns into exit code 2 for the English set.
QList<Row> readRows(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return {};
    }
    QList<Row> rows;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (!line.startsWith(u'#') && fields.size() == 3) {
            rows.append({fields[0], fields[1], fields[2]});
        }
    }
    return rows;
}

// What a microphone gives: half a second of room before the answer, and a noise floor
// (-55 dBFS, Gaussian, its own seed) under everything.
QByteArray asFromAMicrophone(const QByteArray& speech)
{
    // Half a second of 16-bit silence: sampleRate / 2 samples of two bytes each, placed before the
    // speech so the engine meets a quiet lead-in.
    QByteArray samples(WavAudio::sampleRate / 2 * 2, '\0');
    samples += speech;
    // A fixed seed makes the noise identical in every recording and every run, so two runs differ
    // only in the engines and their tuning.
    std::mt19937 generator(20261213);
    // The standard deviation is -55 dBFS on a 16-bit scale: 32768 × 10^(-55/20) ≈ 32768 × 0.00178
    // ≈ 58 sample units.
    std::normal_distribution<double> noise(0.0, 32768.0 * std::pow(10.0, -55.0 / 20.0));
    auto* values = reinterpret_cast<qint16*>(samples.data());
    for (qsizetype index = 0; index < samples.size() / 2; ++index) {
        // Clamping before the cast keeps a loud sample plus noise from wrapping around to the
        // opposite sign.
        values[index] = qint16(std::clamp(values[index] + noise(generator), -32768.0, 32767.0));
    }
    return samples;
}

// Voices `text` with espeak-ng into one shared file in `folder`, which each call overwrites, and
// returns its samples with the microphone lead-in and noise. Returns an empty array, without the
// lead-in, if espeak-ng does not finish within 30 seconds, exits non-zero, or leaves no readable
// file.
QByteArray spoken(const QTemporaryDir& folder, const QString& voice, const QString& text)
{
    const QString path = folder.filePath(QStringLiteral("utterance.wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text});
    // waitForFinished also returns false when the process could not be started at all, so a
    // missing espeak-ng lands here too.
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) {
        std::fprintf(stderr, "espeak-ng failed for %s\n", qPrintable(text));
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? asFromAMicrophone(WavAudio::samplesOf(file.readAll()))
                                          : QByteArray();
}

// A count out of a total. share() shows "-" when nothing was counted; otherwise, for example,
// count 3 of total 4 gives "3/4 (75.0%)".
struct Tally {
    int count = 0;
    int total = 0;
    QString share() const
    {
        return total == 0 ? QStringLiteral("-")
                          : QStringLiteral("%1/%2 (%3%)")
                                .arg(count)
                                .arg(total)
                                .arg(100.0 * count / total, 0, 'f', 1);
    }
};

using Verdict = SpokenAnswerJudge::Verdict;

// One engine's results over one set.
struct Report {
    // Keys are "correct answer" or one of wrongKinds. Each inner map counts how often the judge
    // gave each verdict for that kind.
    QMap<QString, QMap<Verdict, int>> byKind; // kind of answer spoken -> verdicts
    // Only correct-answer trials feed this map and correctByPhrase; count holds the trials the
    // judge called correct.
    QMap<QString, Tally> correctByVoice;
    QMap<QString, Tally> correctByPhrase; // terms of several words: voices that passed
    // One entry per trial that the engine answered; refused trials are not timed.
    QList<double> decodeMilliseconds;
    // One line per correct answer not accepted: the voice, the term and the engine's last
    // hypothesis.
    QStringList misses;
    // Trials on which the engine threw a LexorinError; these reach neither byKind nor the timings.
    int unavailable = 0;
};

using Engine = std::function<SpeechRecognition(const QByteArray&, const RecognitionRequest&)>;

// The order matters: measure fills the trials in this order, and print takes the first two entries
// as "deck terms and rivals", leaving out unrelated words.
const QStringList wrongKinds{QStringLiteral("other deck term"), QStringLiteral("sound-alike"),
                             QStringLiteral("unrelated word")};

// For each voice, each row is judged four times: once with its own term spoken and once each with
// three wrong answers. Each trial is given the row's term as the expected answer and every other
// deck term as a rival. `hypothesis` is called right after a rejected correct answer, so it must
// report what the engine heard on its latest call.
void measure(Report& report, const Engine& engine, const QList<Row>& rows, const QStringList& voices,
             const QString& locale, const std::function<QString()>& hypothesis)
{
    QTemporaryDir folder;
    QStringList deck;
    for (const Row& row : rows) {
        deck.append(row.term);
    }
    // Each term is voiced once per voice and reused. It is played once as that row's correct
    // answer and once as the previous row's "other deck term".
    for (const QString& voice : voices) {
        QHash<QString, QByteArray> recordings;
        for (const Row& row : rows) {
            recordings.insert(row.term, spoken(folder, voice, row.term));
        }
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const Row& row = rows[index];
            // The rivals for this row are the whole deck without its own term; `index` is the
            // row's position in both `rows` and `deck`.
            QStringList others = deck;
            others.removeAt(index);
            const RecognitionRequest request{locale, {row.term, others, false}};
            // The correct answer comes first. Its hypothesis is therefore read before any wrong
            // answer of the same row replaces the engine's last result. The other deck term wraps
            // around: with three rows, row 2 gets row 0's term.
            const QList<std::pair<QString, QByteArray>> trials{
                {QStringLiteral("correct answer"), recordings.value(row.term)},
                {wrongKinds[0], recordings.value(rows[(index + 1) % rows.size()].term)},
                {wrongKinds[1], spoken(folder, voice, row.soundAlike)},
                {wrongKinds[2], spoken(folder, voice, row.unrelated)},
            };
            for (const auto& [kind, samples] : trials) {
                QElapsedTimer clock;
                // The timing covers the engine's decode and the judge's verdict together.
                clock.start();
                Verdict verdict = Verdict::notRecognised;
                try {
                    verdict = SpokenAnswerJudge::verdict(engine(samples, request), row.term);
                } catch (const LexorinError&) {
                    ++report.unavailable;
                    // A refused trial is skipped entirely: it is neither timed nor counted under
                    // any verdict, only under unavailable.
                    continue;
                }
                report.decodeMilliseconds.append(double(clock.nsecsElapsed()) / 1e6);
                report.byKind[kind][verdict] += 1;
                if (kind == u"correct answer") {
                    const bool accepted = verdict == Verdict::correct;
                    // The second pointer is null for single-word terms, and the loop skips it.
                    // Because of the ternary, correctByPhrase gets an entry only for terms
                    // containing a space, since operator[] would otherwise insert an empty tally.
                    for (Tally* tally :
                         {&report.correctByVoice[voice],
                          row.term.contains(u' ') ? &report.correctByPhrase[row.term] : nullptr}) {
                        if (tally) {
                            tally->total += 1;
                            tally->count += accepted ? 1 : 0;
                        }
                    }
                    if (!accepted) {
                        report.misses.append(voice + QStringLiteral(": ") + row.term +
                                             QStringLiteral(" heard as ") + hypothesis());
                    }
                }
            }
        }
    }
}

// Prints one engine's results over one set, or only a refusal count when no trial was ever judged.
// When listMisses is set, it also lists every rejected correct answer.
void print(QTextStream& out, const QString& title, const Report& report, bool listMisses)
{
    out << "== " << title << '\n';
    if (report.byKind.isEmpty()) {
        out << "  not available (" << report.unavailable << " answers refused)\n\n";
        return;
    }
    // Sums the verdict counts of the given kinds. total counts every verdict and count only the
    // chosen one. For example, correct answers with 30 correct, 2 wrong and 8 not recognised give
    // tally(correct, correct) = 30/40.
    const auto tally = [&report](const QStringList& kinds, Verdict verdict) {
        Tally result;
        for (const QString& kind : kinds) {
            for (auto it = report.byKind.value(kind).cbegin(); it != report.byKind.value(kind).cend(); ++it) {
                result.total += it.value();
                result.count += it.key() == verdict ? it.value() : 0;
            }
        }
        return result;
    };
    const QStringList correct{QStringLiteral("correct answer")};
    out << "  correct answers accepted        " << tally(correct, Verdict::correct).share() << '\n';
    out << "  correct answers not heard       " << tally(correct, Verdict::notRecognised).share() << '\n';
    out << "  correct answers called wrong    " << tally(correct, Verdict::wrong).share() << '\n';
    out << "  wrong answers called wrong      " << tally(wrongKinds, Verdict::wrong).share() << '\n';
    out << "  wrong answers accepted          " << tally(wrongKinds, Verdict::correct).share() << '\n';
    out << "  wrong answers not heard         " << tally(wrongKinds, Verdict::notRecognised).share() << '\n';
    // Deck terms and sound-alikes are the wrong answers most likely to be confused with the
    // expected term, so they get their own line, apart from unrelated words.
    const QStringList termsAndRivals{wrongKinds[0], wrongKinds[1]};
    out << "  deck terms and rivals called wrong " << tally(termsAndRivals, Verdict::wrong).share() << '\n';
    for (const QString& kind : wrongKinds) {
        out << "    " << kind.leftJustified(16) << " called wrong " << tally({kind}, Verdict::wrong).share()
            << ", accepted " << tally({kind}, Verdict::correct).share() << '\n';
    }
    out << "  correct answers accepted per voice\n";
    for (auto voice = report.correctByVoice.cbegin(); voice != report.correctByVoice.cend(); ++voice) {
        out << "    " << voice.key().leftJustified(20) << ' ' << voice.value().share() << '\n';
    }
    if (!report.correctByPhrase.isEmpty()) {
        out << "  phrases: voices that were accepted\n";
        for (auto phrase = report.correctByPhrase.cbegin(); phrase != report.correctByPhrase.cend();
             ++phrase) {
            // Per phrase, total is the number of voices tried and count the number whose recording
            // was accepted, shown as plain counts rather than a share.
            out << "    " << phrase.key().leftJustified(20) << ' ' << phrase.value().count << " of "
                << phrase.value().total << '\n';
        }
    }
    QList<double> times = report.decodeMilliseconds;
    // After sorting, times[size / 2] is the median. For an even count it is the upper middle
    // value: with four decodes it is the third-smallest. last() is the slowest decode. An empty
    // list prints 0.0 for both.
    std::sort(times.begin(), times.end());
    out << "  median decode time " << QString::number(times.isEmpty() ? 0.0 : times[times.size() / 2], 'f', 1)
        << " ms over " << times.size() << " decodes (max "
        << QString::number(times.isEmpty() ? 0.0 : times.last(), 'f', 1) << " ms)\n";
    if (listMisses) {
        out << "  correct answers not accepted:\n";
        for (const QString& miss : report.misses) {
            out << "    " << miss << '\n';
        }
    }
    out << '\n';
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser arguments;
    arguments.addHelpOption();
    arguments.addOption(
        {QStringLiteral("terms"), QStringLiteral("The English set."), QStringLiteral("file")});
    arguments.addOption(
        {QStringLiteral("russian"), QStringLiteral("The Russian set."), QStringLiteral("file")});
    arguments.addOption({QStringLiteral("voices"),
                         QStringLiteral("English espeak-ng voices, comma-separated."), QStringLiteral("list"),
                         QStringLiteral("en-us,en-gb,en-gb-scotland,en-us+f3")});
    arguments.addOption({QStringLiteral("garbage"),
                         QStringLiteral("Offline: probability of each garbage phone."), QStringLiteral("p"),
                         QString::number(PocketSphinxTuning().garbagePhoneProbability)});
    arguments.addOption({QStringLiteral("rivals"), QStringLiteral("Offline: sound-alike rivals per word."),
                         QStringLiteral("n"), QString::number(PocketSphinxTuning().soundAlikesPerWord)});
    arguments.addOption({QStringLiteral("forms"), QStringLiteral("Offline: longer words and forms per word."),
                         QStringLiteral("n"), QString::number(PocketSphinxTuning().formsPerWord)});
    arguments.addOption({QStringLiteral("weight"),
                         QStringLiteral("Offline: the expected phrase's weight against each other phrase."),
                         QStringLiteral("w"), QString::number(PocketSphinxTuning().expectedPhraseWeight)});
    arguments.addOption({QStringLiteral("noise"),
                         QStringLiteral("Offline: the noise floor added to each recording."),
                         QStringLiteral("dbfs"), QString::number(PocketSphinxTuning().noiseFloorDbfs)});
    arguments.addOption({QStringLiteral("server"),
                         QStringLiteral("Also measure a transcription server (its endpoint address)."),
                         QStringLiteral("url")});
    arguments.addOption(
        {QStringLiteral("misses"), QStringLiteral("List every correct answer not accepted.")});
    arguments.process(application);

    // --terms has no default. Without it, readRows gets an empty path, fails to open it and
    // returns no rows, so the program stops with exit code 2 below.
    const QList<Row> english = readRows(arguments.value(QStringLiteral("terms")));
    // The Russian set is optional. When it is absent, its sections are skipped below.
    const QList<Row> russian = arguments.isSet(QStringLiteral("russian"))
                                   ? readRows(arguments.value(QStringLiteral("russian")))
                                   : QList<Row>();
    if (english.isEmpty()) {
        return 2;
    }
    // Voice names go to espeak-ng's -v as given; an empty entry from a trailing comma is kept as a
    // voice.
    const QStringList voices = arguments.value(QStringLiteral("voices")).split(u',');
    const QStringList russianVoices{QStringLiteral("ru")};
    const bool listMisses = arguments.isSet(QStringLiteral("misses"));
    QTextStream out(stdout);
    // The header's "-55 dBFS" matches the value fixed in asFromAMicrophone. The --noise option
    // only tunes the recognizer, not the recordings.
    out << english.size() << " English terms (" << voices.join(QStringLiteral(", ")) << "), "
        << russian.size()
        << " Russian terms (ru); half a second of silence and a -55 dBFS noise floor before each\n\n";

    PocketSphinxTuning tuning;
    tuning.garbagePhoneProbability = arguments.value(QStringLiteral("garbage")).toDouble();
    tuning.soundAlikesPerWord = arguments.value(QStringLiteral("rivals")).toInt();
    tuning.formsPerWord = arguments.value(QStringLiteral("forms")).toInt();
    tuning.expectedPhraseWeight = arguments.value(QStringLiteral("weight")).toDouble();
    tuning.noiseFloorDbfs = arguments.value(QStringLiteral("noise")).toDouble();
    PocketSphinxRecognizer offline(PocketSphinxRecognizer::defaultModelFolder(), tuning);
    // Adapts the offline recognizer to the Engine signature. For a locale it does not handle, it
    // throws the unavailable kind of SpeechRecognitionError rather than decoding.
    const Engine offlineEngine = [&offline](const QByteArray& samples, const RecognitionRequest& request) {
        if (!offline.handles(request.locale)) {
            throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
        }
        return offline.decode(samples, request.expectation);
    };
    // Reads the recognizer's most recent hypothesis, which belongs to the decode measure has just
    // judged.
    const auto offlineHypothesis = [&offline] {
        return offline.lastHypothesis();
    };
    // The title records every tuning value used, so runs with different options can be told apart
    // in the output.
    const QString offlineTitle =
        QStringLiteral("offline (pocketsphinx; garbage phone %1, %2 sound-alikes and %3 "
                       "forms per word, expected phrase weight %4, noise floor %5 dBFS)")
            .arg(tuning.garbagePhoneProbability)
            .arg(tuning.soundAlikesPerWord)
            .arg(tuning.formsPerWord)
            .arg(tuning.expectedPhraseWeight)
            .arg(tuning.noiseFloorDbfs);
    Report offlineEnglish;
    measure(offlineEnglish, offlineEngine, english, voices, QStringLiteral("en-US"), offlineHypothesis);
    print(out, offlineTitle + QStringLiteral(", English"), offlineEnglish, listMisses);
    if (!russian.isEmpty()) {
        Report offlineRussian;
        measure(offlineRussian, offlineEngine, russian, russianVoices, QStringLiteral("ru-RU"),
                offlineHypothesis);
        print(out, offlineTitle + QStringLiteral(", Russian"), offlineRussian, listMisses);
    }

    if (arguments.isSet(QStringLiteral("server"))) {
        QNetworkAccessManager session;
        const QUrl address(arguments.value(QStringLiteral("server")));
        // The address provider always yields the address given on the command line.
        TranscriptionServerRecognizer server(&session, [address] { return std::optional<QUrl>(address); });
        QString lastTranscript;
        // Captures by reference: each call waits for the asynchronous recognition to finish and
        // stores its transcript. serverHypothesis then returns what the server heard on the latest
        // call.
        const Engine serverEngine = [&](const QByteArray& samples, const RecognitionRequest& request) {
            const SpeechRecognition recognition = blockingAwait(server.recognize(samples, request, {}));
            lastTranscript = recognition.transcript;
            return recognition;
        };
        const auto serverHypothesis = [&lastTranscript] {
            return lastTranscript;
        };
        // Measures the English set and then the Russian set with their voices and locales. An
        // empty Russian set is skipped; the English set cannot be empty here, since main has
        // already returned for that case.
        for (const auto& [set, setVoices, locale, language] :
             {std::tuple{english, voices, QStringLiteral("en-US"), QStringLiteral("English")},
              std::tuple{russian, russianVoices, QStringLiteral("ru-RU"), QStringLiteral("Russian")}}) {
            if (set.isEmpty()) {
                continue;
            }
            Report report;
            measure(report, serverEngine, set, setVoices, locale, serverHypothesis);
            print(out, QStringLiteral("transcription server %1, %2").arg(address.toString(), language),
                  report, listMisses);
        }
    }
    return 0;
}
