#include "PocketSphinxRecognizer.h"

#include "SpeechRecognitionError.h"
#include "common/CancellationError.h"
#include "common/WorkerThread.h"
#include "learning/ActiveVocabularyEvaluator.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The US English model's phones; each is also a one-phone garbage word.
constexpr const char* phones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                  "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                  "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                  "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};
const QString garbagePrefix = QStringLiteral("lexorin-phone-");

QByteArray garbageWord(const char* phone)
{
    return (garbagePrefix + QString::fromLatin1(phone).toLower()).toUtf8();
}

} // namespace

struct PocketSphinxRecognizer::Decoder {
    ps_decoder_t* ps = nullptr;
    ~Decoder()
    {
        if (ps) {
            ps_free(ps);
        }
    }

    bool knows(const QString& word) const
    {
        char* pronunciation = ps_lookup_word(ps, word.toUtf8().constData());
        if (!pronunciation) {
            return false;
        }
        ckd_free(pronunciation);
        return true;
    }
};

// The dictionary as phone sequences, for finding words that sound alike.
struct PocketSphinxRecognizer::Pronunciations {
    struct Entry {
        QString word;
        std::vector<quint8> phones;
    };
    std::vector<Entry> entries;
    QHash<QString, std::vector<std::size_t>> byWord; // every pronunciation of a word
    QHash<QString, int> commonness;                  // the general language model's unigram score

    Pronunciations(const QString& path, const QString& languageModel)
    {
        logmath_t* logMath = logmath_init(1.0001, 0, 0);
        if (ngram_model_t* model =
                ngram_model_read(nullptr, languageModel.toUtf8().constData(), NGRAM_AUTO, logMath)) {
            const int32 unknown = ngram_unknown_wid(model);
            for (int32 id = 0; id < int32(ngram_model_get_counts(model)[0]); ++id) {
                const char* word = ngram_word(model, id);
                if (word && id != unknown) {
                    commonness.insert(QString::fromUtf8(word), ngram_probv(model, word, nullptr));
                }
            }
            ngram_model_free(model);
        }
        logmath_free(logMath);
        QHash<QByteArray, quint8> phoneIndex;
        for (const char* phone : phones) {
            phoneIndex.insert(phone, quint8(phoneIndex.size()));
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return;
        }
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 2) {
                continue;
            }
            Entry entry;
            entry.word = QString::fromUtf8(fields[0]).section(u'(', 0, 0);
            for (qsizetype index = 1; index < fields.size(); ++index) {
                entry.phones.push_back(phoneIndex.value(fields[index], 0));
            }
            byWord[entry.word].push_back(entries.size());
            entries.push_back(std::move(entry));
        }
    }
};

namespace {

int phoneDistance(const std::vector<quint8>& a, const std::vector<quint8>& b, int bound)
{
    const std::size_t n = b.size();
    std::vector<int> previous(n + 1);
    std::vector<int> current(n + 1);
    for (std::size_t j = 0; j <= n; ++j) {
        previous[j] = int(j);
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (std::size_t j = 1; j <= n; ++j) {
            current[j] = std::min(
                {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            rowBest = std::min(rowBest, current[j]);
        }
        if (rowBest > bound) {
            return bound + 1;
        }
        std::swap(previous, current);
    }
    return previous[n];
}

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(QString modelFolder, Tuning tuning)
    : m_modelFolder(std::move(modelFolder)), m_tuning(tuning)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setExpiryTimeout(-1);
}

PocketSphinxRecognizer::~PocketSphinxRecognizer()
{
    m_pool.waitForDone();
}

std::shared_ptr<PocketSphinxRecognizer> PocketSphinxRecognizer::shared()
{
    static const auto recognizer = std::make_shared<PocketSphinxRecognizer>();
    return recognizer;
}

QString PocketSphinxRecognizer::defaultModelFolder()
{
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

bool PocketSphinxRecognizer::handles(const QString& locale) const
{
    // The model's files are looked for once (not on every start of a listening run).
    std::call_once(m_modelChecked, [this] {
        m_modelInstalled = QFileInfo::exists(m_modelFolder + QStringLiteral("/en-us/mdef")) &&
                           QFileInfo::exists(m_modelFolder + QStringLiteral("/cmudict-en-us.dict"));
    });
    return SpeechLocale::language(locale) == u"en" && m_modelInstalled;
}

QCoro::Task<SpeechRecognition>
PocketSphinxRecognizer::recognize(QByteArray samples, RecognitionRequest request, std::stop_token stop)
{
    if (!handles(request.locale) || request.expectation.expected.trimmed().isEmpty()) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    QFuture<SpeechRecognition> decoding = runOnWorkerThread<SpeechRecognition>(
        m_pool, [this, samples = std::move(samples), expectation = std::move(request.expectation)] {
            return decode(samples, expectation);
        });
    SpeechRecognition recognition = co_await decoding;
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    co_return recognition;
}

QStringList PocketSphinxRecognizer::soundAlikes(const QString& word, int limit)
{
    const std::lock_guard lock(m_mutex);
    return soundAlikesLocked(word, limit);
}

QStringList PocketSphinxRecognizer::soundAlikesLocked(const QString& word, int limit)
{
    const QString key = word + u'\n' + QString::number(limit);
    if (const auto known = m_soundAlikes.constFind(key); known != m_soundAlikes.cend()) {
        return *known;
    }
    QStringList found = nearestSoundAlikes(word, limit);
    m_soundAlikes.insert(key, found);
    return found;
}

QStringList PocketSphinxRecognizer::nearestSoundAlikes(const QString& word, int limit)
{
    if (!m_pronunciations) {
        m_pronunciations =
            std::make_unique<Pronunciations>(m_modelFolder + QStringLiteral("/cmudict-en-us.dict"),
                                             m_modelFolder + QStringLiteral("/en-us.lm.bin"));
    }
    const Pronunciations& dictionary = *m_pronunciations;
    const auto own = dictionary.byWord.constFind(word);
    if (own == dictionary.byWord.cend() || limit <= 0) {
        return {};
    }
    // Nearest first: one phone away, then two (short words only one); among equals the
    // most common first. Words the general language model does not know are left out:
    // the dictionary is full of rare names that would only take correct answers away.
    QMap<int, QList<std::pair<int, QString>>> byDistance;
    QSet<QString> homophones{word};
    for (const std::size_t ownIndex : *own) {
        const std::vector<quint8>& target = dictionary.entries[ownIndex].phones;
        const int bound = target.size() <= 3 ? 1 : 2;
        for (const Pronunciations::Entry& entry : dictionary.entries) {
            const auto lengthGap = qAbs(qsizetype(entry.phones.size()) - qsizetype(target.size()));
            if (lengthGap > bound || entry.word == word) {
                continue;
            }
            const int distance = phoneDistance(target, entry.phones, bound);
            if (distance == 0) {
                homophones.insert(entry.word);
            } else if (distance <= bound && dictionary.commonness.contains(entry.word)) {
                byDistance[distance].append({-dictionary.commonness.value(entry.word), entry.word});
            }
        }
    }
    QStringList nearest;
    QSet<QString> seen = homophones;
    for (QList<std::pair<int, QString>>& words : byDistance) {
        std::sort(words.begin(), words.end());
        for (const auto& [rank, candidate] : std::as_const(words)) {
            if (nearest.size() >= limit) {
                return nearest;
            }
            if (!seen.contains(candidate)) {
                seen.insert(candidate);
                nearest.append(candidate);
            }
        }
    }
    return nearest;
}

QString PocketSphinxRecognizer::lastHypothesis() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastHypothesis;
}

SpeechRecognition PocketSphinxRecognizer::decode(const QByteArray& samples,
                                                 const SpeechExpectation& expectation)
{
    const std::lock_guard lock(m_mutex);
    if (!m_decoder) {
        if (!handles(QStringLiteral("en"))) {
            throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
        }
        const QByteArray hmm = (m_modelFolder + QStringLiteral("/en-us")).toUtf8();
        const QByteArray dictionary = (m_modelFolder + QStringLiteral("/cmudict-en-us.dict")).toUtf8();
        const QByteArray languageWeight = QByteArray::number(m_tuning.languageWeight);
        cmd_ln_t* config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dictionary.constData(),
                        "-logfn", "/dev/null", "-dither", "yes",
                        // Each decode stands alone: the live cepstral mean and
                        // the noise estimate would carry one recording into
                        // the next (a word heard differently the second time).
                        "-cmn", "batch", "-remove_noise", "no", "-lw", languageWeight.constData(), nullptr);
        if (!config) {
            throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
        }
        auto decoder = std::make_unique<Decoder>();
        decoder->ps = ps_init(config);
        cmd_ln_free_r(config);
        if (!decoder->ps) {
            throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
        }
        for (const char* phone : phones) {
            ps_add_word(decoder->ps, garbageWord(phone).constData(), phone, FALSE);
        }
        m_decoder = std::move(decoder);
    }
    ps_decoder_t* ps = m_decoder->ps;

    const QStringList expected = ActiveVocabularyEvaluator::words(expectation.expected);
    if (expected.isEmpty()) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    for (const QString& word : expected) {
        if (!m_decoder->knows(word)) {
            throw SpeechRecognitionError(SpeechRecognitionError::Kind::unknownWords);
        }
    }
    // The grammar's phrases: the expected one first, then other terms the dictionary knows.
    QList<QStringList> phrases{expected};
    QSet<QString> seen{expected.join(u' ')};
    for (const QString& term : expectation.otherTerms) {
        if (phrases.size() > m_tuning.maximumOtherTerms) {
            break;
        }
        const QStringList words = ActiveVocabularyEvaluator::words(term);
        const QString key = words.join(u' ');
        if (words.isEmpty() || seen.contains(key) ||
            !std::all_of(words.cbegin(), words.cend(),
                         [this](const QString& w) { return m_decoder->knows(w); })) {
            continue;
        }
        seen.insert(key);
        phrases.append(words);
    }

    // Rivals that sound almost like the expected text: one word replaced by a neighbour.
    // They may also sound like the other terms, which are in the grammar anyway.
    for (qsizetype index = 0; index < expected.size(); ++index) {
        for (const QString& neighbour : soundAlikesLocked(expected[index], m_tuning.soundAlikesPerWord)) {
            QStringList rival = expected;
            rival[index] = neighbour;
            const QString key = rival.join(u' ');
            if (!seen.contains(key) && m_decoder->knows(neighbour)) {
                seen.insert(key);
                phrases.append(rival);
            }
        }
    }

    // States: 0 start, 1 end, 2 the garbage loop; then each phrase's inner states. Inside
    // a sentence the phrase may be surrounded by garbage (a loop on the start state and on
    // the phrase's end state).
    const QByteArray garbageProbability = QByteArray::number(m_tuning.garbagePhoneProbability, 'g', 6);
    const QByteArray phraseProbability = QByteArray::number(1.0 / double(phrases.size()), 'g', 6);
    QByteArray transitions;
    int states = 3;
    const auto transition = [&transitions](int from, int to, const QByteArray& probability,
                                           const QByteArray& word) {
        transitions += "TRANSITION " + QByteArray::number(from) + ' ' + QByteArray::number(to) + ' ' +
                       probability + (word.isEmpty() ? QByteArray() : ' ' + word) + '\n';
    };
    for (const char* phone : phones) {
        transition(0, 2, garbageProbability, garbageWord(phone));
        transition(2, 2, garbageProbability, garbageWord(phone));
    }
    transition(2, 1, "1.0", {});
    int phraseEnd = 1;
    if (expectation.withinSentence) {
        phraseEnd = states++;
        for (const char* phone : phones) {
            transition(0, 0, garbageProbability, garbageWord(phone));
            transition(phraseEnd, phraseEnd, garbageProbability, garbageWord(phone));
        }
        transition(phraseEnd, 1, "1.0", {});
    }
    for (const QStringList& words : phrases) {
        int from = 0;
        for (qsizetype index = 0; index < words.size(); ++index) {
            const bool last = index + 1 == words.size();
            const int to = last ? phraseEnd : states++;
            transition(from, to, index == 0 ? phraseProbability : QByteArray("1.0"), words[index].toUtf8());
            from = to;
        }
    }
    const QByteArray grammar = "FSG_BEGIN lexorin\nNUM_STATES " + QByteArray::number(states) +
                               "\nSTART_STATE 0\nFINAL_STATE 1\n" + transitions + "FSG_END\n";
    FILE* stream = fmemopen(const_cast<char*>(grammar.constData()), std::size_t(grammar.size()), "r");
    if (!stream) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    fsg_model_t* fsg = fsg_model_read(stream, ps_get_logmath(ps), float32(m_tuning.languageWeight));
    std::fclose(stream);
    if (!fsg || ps_set_fsg(ps, "lexorin", fsg) < 0 || ps_set_search(ps, "lexorin") < 0) {
        if (fsg) {
            fsg_model_free(fsg);
        }
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    fsg_model_free(fsg); // the search keeps its own reference

    SpeechRecognition recognition;
    QString hypothesisText;
    if (samples.size() >= 2 && ps_start_utt(ps) >= 0) {
        ps_process_raw(ps, reinterpret_cast<const int16*>(samples.constData()),
                       std::size_t(samples.size() / 2), FALSE, TRUE);
        ps_end_utt(ps);
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(ps, &score);
        hypothesisText = hypothesis ? QString::fromUtf8(hypothesis) : QString();
    }
    QStringList heard;
    bool heardGarbage = false;
    for (const QString& word : hypothesisText.split(u' ', Qt::SkipEmptyParts)) {
        if (word.startsWith(garbagePrefix)) {
            heardGarbage = true;
            heard.append(QStringLiteral("+"));
        } else {
            // Alternative pronunciations come back as "word(2)".
            heard.append(word.section(u'(', 0, 0));
        }
    }
    m_lastHypothesis = heard.join(u' ');
    if (expectation.withinSentence) {
        QStringList words = heard;
        words.removeAll(QStringLiteral("+"));
        if (words == expected) {
            recognition.transcript =
                QStringLiteral("… ") + expectation.expected.trimmed() + QStringLiteral(" …");
            recognition.recognised = true;
        }
    } else if (!heardGarbage && heard == expected) {
        recognition.transcript = expectation.expected.trimmed();
        recognition.recognised = true;
    }
    return recognition;
}
