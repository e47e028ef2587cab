#include "PocketSphinxRecognizer.h"

#include "PocketSphinxGrammar.h"
#include "SoundAlikeWords.h"
#include "SpeechRecognitionError.h"
#include "SpokenAnswerJudge.h"
#include "common/CancellationError.h"
#include "common/WorkerThread.h"
#include "learning/ActiveVocabularyEvaluator.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QSet>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

namespace Grammar = PocketSphinxGrammar;

// A microphone never gives digital silence; synthetic and trimmed recordings do, and the
// decoder then loses its footing (no hypothesis at all). Faint white noise from a
// fixed seed makes every recording sound as a microphone would give it, the same way
// each time.
QByteArray withNoiseFloor(const QByteArray& samples, double dbfs)
{
    const double amplitude = 32768.0 * std::pow(10.0, dbfs / 20.0) * std::sqrt(3.0); // uniform, that RMS
    QByteArray noisy(samples.size() - samples.size() % 2, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const qint16*>(samples.constData());
    auto* out = reinterpret_cast<qint16*>(noisy.data());
    quint32 state = 0x2545F491u;
    for (qsizetype index = 0; index < noisy.size() / 2; ++index) {
        state = state * 1664525u + 1013904223u; // a plain LCG: the same noise on every machine
        const double uniform = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
        out[index] = qint16(std::clamp(double(in[index]) + uniform * amplitude, -32768.0, 32767.0));
    }
    return noisy;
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

SoundAlikeWords& PocketSphinxRecognizer::dictionaryLocked()
{
    if (!m_soundAlikeWords) {
        m_soundAlikeWords =
            std::make_unique<SoundAlikeWords>(m_modelFolder + QStringLiteral("/cmudict-en-us.dict"),
                                              m_modelFolder + QStringLiteral("/en-us.lm.bin"));
    }
    return *m_soundAlikeWords;
}

QStringList PocketSphinxRecognizer::rivalsLocked(const QString& word, int nearest, int forms)
{
    const QString key = word + u'\n' + QString::number(nearest) + u'\n' + QString::number(forms);
    if (const auto known = m_rivals.constFind(key); known != m_rivals.cend()) {
        return *known;
    }
    SoundAlikeWords& dictionary = dictionaryLocked();
    QStringList found = dictionary.nearest(word, nearest);
    for (const QString& form : dictionary.longerAndShorterForms(word, forms)) {
        if (!found.contains(form)) {
            found.append(form);
        }
    }
    m_rivals.insert(key, found);
    return found;
}

QString PocketSphinxRecognizer::lastHypothesis() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastHypothesis;
}

void PocketSphinxRecognizer::loadDecoderLocked()
{
    if (m_decoder) {
        return;
    }
    if (!handles(QStringLiteral("en"))) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    const QByteArray hmm = (m_modelFolder + QStringLiteral("/en-us")).toUtf8();
    const QByteArray dictionary = (m_modelFolder + QStringLiteral("/cmudict-en-us.dict")).toUtf8();
    const QByteArray languageWeight = QByteArray::number(m_tuning.languageWeight);
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict", dictionary.constData(),
                    "-logfn", "/dev/null", "-dither", "yes",
                    // Each decode stands alone: the live cepstral mean and the noise
                    // estimate would carry one recording into the next (a word heard
                    // differently the second time).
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
    for (const QByteArray& phone : Grammar::phones()) {
        ps_add_word(decoder->ps, Grammar::garbageWord(phone).constData(), phone.constData(), FALSE);
    }
    m_decoder = std::move(decoder);
}

QList<QStringList> PocketSphinxRecognizer::phrasesLocked(const QStringList& expected,
                                                         const SpeechExpectation& expectation,
                                                         QList<qsizetype>& ownForms)
{
    // The expected phrase first, then other terms the dictionary knows.
    QList<QStringList> phrases{expected};
    QSet<QString> seen{expected.join(u' ')};
    const auto add = [&](const QStringList& words) {
        const QString key = words.join(u' ');
        if (words.isEmpty() || seen.contains(key) ||
            !std::all_of(words.cbegin(), words.cend(),
                         [this](const QString& w) { return m_decoder->knows(w); })) {
            return;
        }
        seen.insert(key);
        phrases.append(words);
    };
    for (const QString& term : expectation.otherTerms) {
        if (phrases.size() > m_tuning.maximumOtherTerms) {
            break;
        }
        add(ActiveVocabularyEvaluator::words(term));
    }
    // Rivals: one word of the expected phrase replaced by a word that sounds almost like
    // it, or by a longer word or another form of it. Inside a phrase the other words carry
    // the answer, and a short word's sound-alikes ("game up" for "gave up", "i the way"
    // for "by the way") would only take correct answers away: short words get none.
    const bool phrase = expected.size() > 1;
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const QString& word = expected[index];
        if (phrase && (SpokenAnswerJudge::isReducible(word) || word.size() < 3)) {
            continue;
        }
        const int soundAlikes = phrase && word.size() < 5 ? 0 : m_tuning.soundAlikesPerWord;
        // Inside a sentence a longer word is what the words before make of it ("an apple"
        // sounds like "pineapple"): there the forms stay out.
        const int forms = expectation.withinSentence ? 0 : m_tuning.formsPerWord;
        for (const QString& rival : rivalsLocked(word, soundAlikes, forms)) {
            QStringList rivalPhrase = expected;
            rivalPhrase[index] = rival;
            const qsizetype before = phrases.size();
            add(rivalPhrase);
            if (phrases.size() > before && (rival.startsWith(word) || word.startsWith(rival))) {
                ownForms.append(before);
            }
        }
    }
    return phrases;
}

SpeechRecognition PocketSphinxRecognizer::decode(const QByteArray& samples,
                                                 const SpeechExpectation& expectation)
{
    const std::lock_guard lock(m_mutex);
    loadDecoderLocked();
    const QStringList expected = ActiveVocabularyEvaluator::words(expectation.expected);
    if (expected.isEmpty()) {
        throw SpeechRecognitionError(SpeechRecognitionError::Kind::unavailable);
    }
    for (const QString& word : expected) {
        if (!m_decoder->knows(word)) {
            throw SpeechRecognitionError(SpeechRecognitionError::Kind::unknownWords);
        }
    }
    QList<qsizetype> ownForms;
    const QList<QStringList> phrases = phrasesLocked(expected, expectation, ownForms);
    const QByteArray noisy = withNoiseFloor(samples, m_tuning.noiseFloorDbfs);
    const Grammar::Settings settings{m_tuning.garbagePhoneProbability, expectation.withinSentence,
                                     m_tuning.expectedPhraseWeight, ownForms};
    const Hypothesis best = decodeLocked(Grammar::build(phrases, settings), noisy);
    m_lastHypothesis = best.words.join(u' ');
    return judged(best.words, phrases, expectation);
}

PocketSphinxRecognizer::Hypothesis PocketSphinxRecognizer::decodeLocked(const QByteArray& grammar,
                                                                        const QByteArray& samples)
{
    ps_decoder_t* ps = m_decoder->ps;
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

    Hypothesis hypothesis;
    if (samples.size() < 2 || ps_start_utt(ps) < 0) {
        return hypothesis;
    }
    ps_process_raw(ps, reinterpret_cast<const int16*>(samples.constData()), std::size_t(samples.size() / 2),
                   FALSE, TRUE);
    ps_end_utt(ps);
    int32 score = 0;
    const char* text = ps_get_hyp(ps, &score);
    for (const QString& word : QString::fromUtf8(text ? text : "").split(u' ', Qt::SkipEmptyParts)) {
        // Alternative pronunciations come back as "word(2)".
        hypothesis.words.append(Grammar::isGarbage(word) ? QStringLiteral("+") : word.section(u'(', 0, 0));
    }
    return hypothesis;
}

SpeechRecognition PocketSphinxRecognizer::judged(const QStringList& heard, const QList<QStringList>& phrases,
                                                 const SpeechExpectation& expectation)
{
    // The words heard, garbage left out; outside a sentence any garbage means the
    // recording was not one of the phrases.
    QStringList words = heard;
    const bool heardGarbage = words.removeAll(QStringLiteral("+")) > 0;
    if (words.isEmpty() || (heardGarbage && !expectation.withinSentence)) {
        return {}; // nothing, or only sounds: not heard
    }
    const auto asSpoken = [&expectation](const QString& text) {
        return expectation.withinSentence ? QStringLiteral("… ") + text + QStringLiteral(" …") : text;
    };
    const QStringList& expected = phrases.first();
    if (SpokenAnswerJudge::withoutReducibleWords(words) ==
        SpokenAnswerJudge::withoutReducibleWords(expected)) {
        return {asSpoken(expectation.expected.trimmed()), true};
    }
    // Another phrase of the grammar, heard with confidence: a wrong answer, said back to
    // the learner as it was heard.
    return {asSpoken(words.join(u' ')), true};
}
