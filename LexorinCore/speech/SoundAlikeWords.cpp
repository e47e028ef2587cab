/*
 * Builds an in-memory index from a pronunciation dictionary and a language model's unigram scores,
 * then runs two searches over it. The constructor stores each word's log-probability score in
 * m_commonness. It then stores each dictionary line in m_entries as a word plus phones coded as
 * indices into phoneNames, and m_byWord maps the bare word to every position it occupies. nearest
 * scans all entries for phone sequences a small edit distance from any pronunciation of the word.
 * longerAndShorterForms scans for sequences that contain, or are contained in, one. Both rank by
 * commonness and stop at the limit.
 */
#include "SoundAlikeWords.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>

namespace {

// The US English model's phones.
constexpr const char* phoneNames[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                      "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                      "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                      "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

// The edit distance of two phone sequences, or bound + 1 once it must exceed bound.
int phoneDistance(const std::vector<quint8>& a, const std::vector<quint8>& b, int bound)
{
    // Levenshtein distance kept in two rolling rows of b.size() + 1 cells. Row i holds the
    // distances from a's first i phones to every prefix of b.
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
        // A row's smallest cell can never drop in later rows, so once it passes bound the final
        // distance must too. For "K AE T" against "B IY Z" with bound 1, the first row's minimum
        // is 1, so the loop continues; the second row's minimum is 2, so it returns 2 at once.
        if (rowBest > bound) {
            return bound + 1;
        }
        std::swap(previous, current);
    }
    // After the last swap, previous holds the final row. When a is empty it is still the initial
    // row, giving b.size().
    return previous[n];
}

// True when shorter occurs as one unbroken run inside longer; an empty shorter is always held.
bool holds(const std::vector<quint8>& longer, const std::vector<quint8>& shorter)
{
    return std::search(longer.begin(), longer.end(), shorter.begin(), shorter.end()) != longer.end();
}

} // namespace

SoundAlikeWords::SoundAlikeWords(const QString& dictionary, const QString& languageModel)
{
    // Scores from ngram_probv are integers in this logmath's base: log probabilities, at most
    // zero, larger for more common words.
    logmath_t* logMath = logmath_init(1.0001, 0, 0);
    // If the model cannot be read, m_commonness stays empty. nearest then returns nothing, and
    // longerAndShorterForms keeps only words of the same spelling family.
    if (ngram_model_t* model =
            ngram_model_read(nullptr, languageModel.toUtf8().constData(), NGRAM_AUTO, logMath)) {
        const int32 unknown = ngram_unknown_wid(model);
        // The first count is the number of unigrams, so ids 0 to count - 1 cover the vocabulary;
        // the unknown-word id is skipped.
        for (int32 id = 0; id < int32(ngram_model_get_counts(model)[0]); ++id) {
            const char* word = ngram_word(model, id);
            if (word && id != unknown) {
                m_commonness.insert(QString::fromUtf8(word), ngram_probv(model, word, nullptr));
            }
        }
        ngram_model_free(model);
    }
    logmath_free(logMath);
    QHash<QByteArray, quint8> phoneIndex;
    // Each phone's code is its position in phoneNames, 0 to 38, which fits a quint8.
    for (const char* phone : phoneNames) {
        phoneIndex.insert(phone, quint8(phoneIndex.size()));
    }
    QFile file(dictionary);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!file.atEnd()) {
        // simplified() turns tabs and runs of spaces into single spaces, so the split gives the
        // word followed by its phones.
        const QList<QByteArray> fields = file.readLine().simplified().split(' ');
        if (fields.size() < 2) {
            continue;
        }
        Entry entry;
        // An alternate pronunciation written "read(2)" is filed under "read", so all variants
        // share one m_byWord key.
        entry.word = QString::fromUtf8(fields[0]).section(u'(', 0, 0);
        for (qsizetype index = 1; index < fields.size(); ++index) {
            // A token not in phoneNames becomes code 0, the same code as "AA".
            entry.phones.push_back(phoneIndex.value(fields[index], 0));
        }
        // The index is recorded before the push, so it equals the new entry's position.
        m_byWord[entry.word].push_back(m_entries.size());
        m_entries.push_back(std::move(entry));
    }
}

SoundAlikeWords::~SoundAlikeWords() = default;

QStringList SoundAlikeWords::nearest(const QString& word, int limit) const
{
    // The word must appear in the dictionary spelled exactly as given; otherwise the result is
    // empty.
    const auto own = m_byWord.constFind(word);
    if (own == m_byWord.cend() || limit <= 0) {
        return {};
    }
    QMap<int, QList<std::pair<int, QString>>> byDistance;
    // Seeded with the word itself so it is never offered as its own rival.
    QSet<QString> homophones{word};
    for (const std::size_t ownIndex : *own) {
        const std::vector<quint8>& target = m_entries[ownIndex].phones;
        // "cat" (K AE T, three phones) allows one edit; "banana" (six phones) allows two.
        const int bound = target.size() <= 3 ? 1 : 2;
        for (const Entry& entry : m_entries) {
            // A length difference is a lower bound on the edit distance, so these entries are
            // skipped without computing it.
            const auto lengthGap = qAbs(qsizetype(entry.phones.size()) - qsizetype(target.size()));
            if (lengthGap > bound || entry.word == word) {
                continue;
            }
            const int distance = phoneDistance(target, entry.phones, bound);
            // A word matching any of the word's pronunciations exactly is a homophone. Because
            // seen starts from homophones, it stays out of the result even if another
            // pronunciation puts it within the bound.
            if (distance == 0) {
                homophones.insert(entry.word);
            } else if (distance <= bound && m_commonness.contains(entry.word)) {
                // The score is negated so ascending order puts the most common word first, with
                // ties broken alphabetically. A word with several pronunciations may be added more
                // than once; seen removes the repeats.
                byDistance[distance].append({-m_commonness.value(entry.word), entry.word});
            }
        }
    }
    QStringList found;
    QSet<QString> seen = homophones;
    // QMap iterates keys in ascending order, so every distance-1 word is considered before any
    // distance-2 word.
    for (QList<std::pair<int, QString>>& words : byDistance) {
        std::sort(words.begin(), words.end());
        for (const auto& [rank, candidate] : std::as_const(words)) {
            // Checked before each append, so exactly limit words are returned once enough are
            // found.
            if (found.size() >= limit) {
                return found;
            }
            if (!seen.contains(candidate)) {
                seen.insert(candidate);
                found.append(candidate);
            }
        }
    }
    return found;
}

QStringList SoundAlikeWords::longerAndShorterForms(const QString& word, int limit) const
{
    const auto own = m_byWord.constFind(word);
    if (own == m_byWord.cend() || limit <= 0) {
        return {};
    }
    constexpr qsizetype mostExtraPhones = 4;
    constexpr qsizetype fewestPhonesOfAStem = 3;
    // (not of the word's family by spelling, -commonness, word): "bewilder" before
    // "unbewildered", then the most common first.
    QList<std::tuple<bool, int, QString>> candidates;
    QSet<QString> seen{word};
    for (const std::size_t ownIndex : *own) {
        const std::vector<quint8>& target = m_entries[ownIndex].phones;
        for (const Entry& entry : m_entries) {
            // Family means one spelling is a prefix of the other: "apples" for "apple", or
            // "bewilder" for "bewildered".
            const bool family = entry.word.startsWith(word) || word.startsWith(entry.word);
            // A rare word counts only as the word's own form ("bewilder" for "bewildered").
            if (seen.contains(entry.word) || (!family && !m_commonness.contains(entry.word))) {
                continue;
            }
            // For "apple" (AE P AH L) and "pineapple" (P AY N AE P AH L), the gap is 3, the target
            // is held and the entry does not begin with it, so it counts as longer.
            const qsizetype gap = qsizetype(entry.phones.size()) - qsizetype(target.size());
            // A longer word only when it adds sounds before the word ("pineapple"): one that
            // only adds an ending ("apples", "hammered") is what a synthetic or clipped voice
            // makes of the word itself, and would take correct answers away.
            const bool longer = gap > 0 && gap <= mostExtraPhones && holds(entry.phones, target) &&
                                !std::equal(target.begin(), target.end(), entry.phones.begin());
            // A shorter word only when it is the same word's stem: "bewilder", not "bee".
            const bool stem = gap < 0 && qsizetype(entry.phones.size()) >= fewestPhonesOfAStem &&
                              word.startsWith(entry.word) && holds(target, entry.phones);
            if (longer || stem) {
                // Marked seen so another pronunciation of the word cannot add the same entry
                // twice.
                seen.insert(entry.word);
                // Tuples sort family words first, then by negated score, then by spelling. A
                // family word missing from the model gets rank 0 and so sorts ahead of every
                // scored word in its group.
                candidates.append({!family, -m_commonness.value(entry.word), entry.word});
            }
        }
    }
    std::sort(candidates.begin(), candidates.end());
    QStringList found;
    for (const auto& [stranger, rank, candidate] : std::as_const(candidates)) {
        if (found.size() >= limit) {
            break;
        }
        found.append(candidate);
    }
    return found;
}
