// The offline judge of spoken answers, measured (./scripts/measure-speech): every deck
// term of benchmarks/speech/terms.tsv spoken by several espeak-ng voices, judged against
// itself (a correct answer) and spoken wrongly: another deck term, a sound-alike and an
// unrelated word. Prints the share of correct answers accepted and of wrong answers
// accepted, per kind and voice, and the median decode time. A measurement, not a test.
#include "speech/PocketSphinxRecognizer.h"
#include "speech/SpokenAnswerJudge.h"
#include "speech/WavAudio.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

struct Row {
    QString term;
    QString soundAlike;
    QString unrelated;
};

struct Tally {
    int accepted = 0;
    int total = 0;
    QString share() const
    {
        return total == 0 ? QStringLiteral("-")
                          : QStringLiteral("%1/%2 (%3%)")
                                .arg(accepted)
                                .arg(total)
                                .arg(100.0 * accepted / total, 0, 'f', 1);
    }
};

QByteArray spoken(const QTemporaryDir& folder, const QString& voice, const QString& text)
{
    const QString path = folder.filePath(QStringLiteral("utterance.wav"));
    QProcess espeak;
    espeak.start(QStringLiteral("espeak-ng"),
                 {QStringLiteral("-v"), voice, QStringLiteral("-w"), path, text});
    if (!espeak.waitForFinished(30000) || espeak.exitCode() != 0) {
        std::fprintf(stderr, "espeak-ng failed for %s\n", qPrintable(text));
        return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? WavAudio::samplesOf(file.readAll()) : QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser arguments;
    arguments.addHelpOption();
    arguments.addOption({QStringLiteral("terms"), QStringLiteral("The terms file."), QStringLiteral("file")});
    arguments.addOption({QStringLiteral("voices"), QStringLiteral("espeak-ng voices, comma-separated."),
                         QStringLiteral("list"), QStringLiteral("en-us,en-gb,en-gb-scotland,en-us+f3")});
    arguments.addOption({QStringLiteral("garbage"), QStringLiteral("Probability of each garbage phone."),
                         QStringLiteral("p"), QStringLiteral("1e-5")});
    arguments.addOption({QStringLiteral("rivals"), QStringLiteral("Sound-alike rivals per expected word."),
                         QStringLiteral("n"), QString::number(PocketSphinxTuning().soundAlikesPerWord)});
    arguments.addOption(
        {QStringLiteral("misses"), QStringLiteral("List every correct answer not accepted.")});
    arguments.process(application);

    QFile termsFile(arguments.value(QStringLiteral("terms")));
    if (!termsFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read the terms file\n");
        return 2;
    }
    QList<Row> rows;
    for (const QString& line : QString::fromUtf8(termsFile.readAll()).split(u'\n')) {
        const QStringList fields = line.split(u'\t');
        if (line.startsWith(u'#') || fields.size() != 3) {
            continue;
        }
        rows.append({fields[0], fields[1], fields[2]});
    }
    QStringList deck;
    for (const Row& row : rows) {
        deck.append(row.term);
    }

    PocketSphinxTuning tuning;
    tuning.garbagePhoneProbability = arguments.value(QStringLiteral("garbage")).toDouble();
    tuning.soundAlikesPerWord = arguments.value(QStringLiteral("rivals")).toInt();
    PocketSphinxRecognizer recognizer(PocketSphinxRecognizer::defaultModelFolder(), tuning);
    QTemporaryDir folder;
    QTextStream out(stdout);

    QMap<QString, Tally> byKind;
    QMap<QString, Tally> correctByVoice;
    QList<double> decodeMilliseconds;
    QStringList misses;
    const QStringList voices = arguments.value(QStringLiteral("voices")).split(u',');
    for (const QString& voice : voices) {
        QHash<QString, QByteArray> recordings;
        for (const Row& row : rows) {
            recordings.insert(row.term, spoken(folder, voice, row.term));
        }
        for (qsizetype index = 0; index < rows.size(); ++index) {
            const Row& row = rows[index];
            QStringList others = deck;
            others.removeAt(index);
            const SpeechExpectation expectation{row.term, others, false};
            const QList<std::pair<QString, QByteArray>> trials{
                {QStringLiteral("correct answer"), recordings.value(row.term)},
                {QStringLiteral("other deck term"), recordings.value(rows[(index + 1) % rows.size()].term)},
                {QStringLiteral("sound-alike"), spoken(folder, voice, row.soundAlike)},
                {QStringLiteral("unrelated word"), spoken(folder, voice, row.unrelated)},
            };
            for (const auto& [kind, samples] : trials) {
                QElapsedTimer clock;
                clock.start();
                const SpeechRecognition recognition = recognizer.decode(samples, expectation);
                decodeMilliseconds.append(double(clock.nsecsElapsed()) / 1e6);
                const bool accepted =
                    SpokenAnswerJudge::verdict(recognition, row.term) == SpokenAnswerJudge::Verdict::correct;
                Tally& tally = byKind[kind];
                tally.total += 1;
                tally.accepted += accepted ? 1 : 0;
                if (kind == u"correct answer") {
                    correctByVoice[voice].total += 1;
                    correctByVoice[voice].accepted += accepted ? 1 : 0;
                    if (!accepted) {
                        misses.append(voice + QStringLiteral(": ") + row.term + QStringLiteral(" heard as ") +
                                      recognizer.lastHypothesis());
                    }
                }
            }
        }
    }

    std::sort(decodeMilliseconds.begin(), decodeMilliseconds.end());
    const double median =
        decodeMilliseconds.isEmpty() ? 0.0 : decodeMilliseconds[decodeMilliseconds.size() / 2];
    out << "Offline judge (pocketsphinx, garbage phone probability "
        << arguments.value(QStringLiteral("garbage")) << ", " << tuning.soundAlikesPerWord
        << " sound-alike rivals per word): " << rows.size() << " deck terms, " << voices.size()
        << " espeak-ng voices (" << voices.join(QStringLiteral(", ")) << ")\n\n";
    out << "answer spoken          accepted\n";
    for (const QString& kind : {QStringLiteral("correct answer"), QStringLiteral("other deck term"),
                                QStringLiteral("sound-alike"), QStringLiteral("unrelated word")}) {
        out << kind.leftJustified(22) << ' ' << byKind[kind].share() << '\n';
    }
    Tally wrong;
    for (const QString& kind : {QStringLiteral("other deck term"), QStringLiteral("sound-alike"),
                                QStringLiteral("unrelated word")}) {
        wrong.accepted += byKind[kind].accepted;
        wrong.total += byKind[kind].total;
    }
    out << QStringLiteral("all wrong answers").leftJustified(22) << ' ' << wrong.share() << "\n\n";
    out << "correct answers accepted per voice\n";
    for (auto voice = correctByVoice.cbegin(); voice != correctByVoice.cend(); ++voice) {
        out << "  " << voice.key().leftJustified(20) << ' ' << voice.value().share() << '\n';
    }
    out << "\nmedian decode time " << QString::number(median, 'f', 1) << " ms over "
        << decodeMilliseconds.size() << " decodes (max "
        << QString::number(decodeMilliseconds.isEmpty() ? 0.0 : decodeMilliseconds.last(), 'f', 1)
        << " ms)\n";
    if (arguments.isSet(QStringLiteral("misses"))) {
        out << "\ncorrect answers not accepted:\n";
        for (const QString& miss : misses) {
            out << "  " << miss << '\n';
        }
    }
    return 0;
}
