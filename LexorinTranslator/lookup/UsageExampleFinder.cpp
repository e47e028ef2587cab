/*
 * Finds dictionary usage examples for an English term. readable() and wordsOf() turn an article
 * item's English into the word list that matching uses, and candidateOf() decides whether an item
 * can be an example at all. examples() gathers candidates from up to three head words' own
 * articles and, once indexAllArticles() has filled m_indexed and m_indexedByWord, also from the
 * index under the term's longest content word. Each candidate is matched either word for word or
 * through shared lemmas, kept once per word sequence, scored, and stably sorted. Lemma and
 * base-form lookups are cached per word in m_lemmas and m_baseForms, which persist across calls.
 */
#include "UsageExampleFinder.h"

#include "ArticleText.h"
#include "EnglishInflection.h"
#include "MuellerArticleParser.h"
#include "QueryText.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// Words that never lead the search for a phrase's articles and are not indexed: they
// are in half of all examples.
bool isFunctionWord(const QString& word)
{
    // "somebody", "something" and the possessive forms are listed because readable() writes the
    // smb/smth placeholders as these words, so nearly every placeholder example would otherwise be
    // indexed under them.
    static const QSet<QString> words{
        u"a"_qs,    u"an"_qs,   u"the"_qs,   u"to"_qs,       u"of"_qs,        u"in"_qs,
        u"on"_qs,   u"at"_qs,   u"by"_qs,    u"for"_qs,      u"with"_qs,      u"from"_qs,
        u"up"_qs,   u"out"_qs,  u"off"_qs,   u"and"_qs,      u"or"_qs,        u"it"_qs,
        u"is"_qs,   u"be"_qs,   u"into"_qs,  u"over"_qs,     u"as"_qs,        u"down"_qs,
        u"away"_qs, u"back"_qs, u"one's"_qs, u"somebody"_qs, u"something"_qs, u"somebody's"_qs};
    return words.contains(word);
}

// Examples of three to ten words read best on a card and in a listening game.
constexpr qsizetype shortestGoodExample = 3;
constexpr qsizetype longestGoodExample = 10;
// Unlike the word counts above, which only lower an example's rank, this limit makes candidateOf()
// reject an example outright once readable() has rewritten it.
constexpr qsizetype longestExampleCharacters = 120;
// The term's own articles looked through.
constexpr qsizetype mostHeads = 3;

} // namespace

// Bracketed groups are removed before the placeholder rewrites, so a placeholder inside a bracket
// disappears with it; "to give smb. a lift" reads "to give somebody a lift".
QString UsageExampleFinder::readable(const QString& written)
{
    static const QRegularExpression somebodys(u"\\bsmb\\.?'s\\b"_qs);
    static const QRegularExpression somebody(u"\\bsmb\\b\\.?"_qs);
    static const QRegularExpression something(u"\\bsmth\\b\\.?"_qs);
    QString text = ArticleText::withoutBracketedGroups(written);
    text.replace(somebodys, u"somebody's"_qs);
    text.replace(somebody, u"somebody"_qs);
    text.replace(something, u"something"_qs);
    static const QRegularExpression spaceBeforePunctuation(u" +([,;:.!?])"_qs);
    text = text.simplified();
    text.replace(spaceBeforePunctuation, u"\\1"_qs); // where a bracketed group was
    // Marks that only join to what followed are chopped one by one, so "give up ;" becomes "give
    // up;" above and then "give up", while a final period or question mark stays.
    while (!text.isEmpty() && (text.back() == u',' || text.back() == u';' || text.back() == u':')) {
        text.chop(1);
    }
    return text.trimmed();
}

// Dropping "to" only when another word follows lets the infinitive entry "to give up" compare as
// "give up", while the term "to" on its own stays searchable.
QStringList UsageExampleFinder::wordsOf(const QString& text)
{
    QStringList words = QueryText::words(QueryText::normalised(text));
    if (words.size() > 1 && words.first() == u"to") {
        words.removeFirst();
    }
    return words;
}

// The Russian side is every variant joined by ", ", and the words come from the readable English,
// so matching sees exactly what the learner will read.
std::optional<UsageExampleFinder::Candidate> UsageExampleFinder::candidateOf(const ArticleItem& item)
{
    if (item.english.isEmpty() || item.reference || item.variants.isEmpty()) {
        return std::nullopt;
    }
    const QString english = readable(item.english);
    if (english.isEmpty() || english.size() > longestExampleCharacters) {
        return std::nullopt;
    }
    return Candidate{{english, item.variants.join(u", "_qs)}, wordsOf(english), item.labelled};
}

// The returned reference points into m_baseForms; a later insertion may invalidate it, so use it
// before calling this again.
const QStringList& UsageExampleFinder::cachedBaseForms(const QString& word)
{
    auto found = m_baseForms.find(word);
    if (found == m_baseForms.end()) {
        found = m_baseForms.insert(word, m_dictionary.baseFormsOf(word));
    }
    return *found;
}

// Returns a fresh set that always holds the word itself, so two words match when they are equal,
// when one is the other's lemma, or when they share a lemma.
QSet<QString> UsageExampleFinder::lemmas(const QString& word)
{
    auto kept = m_lemmas.find(word);
    if (kept == m_lemmas.end()) {
        kept = m_lemmas.insert(word, m_dictionary.lemmasOf(word));
    }
    QSet<QString> found{word};
    for (const QString& base : *kept) {
        found.insert(base);
    }
    return found;
}

// Both index structures are cleared first, so a second call rebuilds the index instead of doubling
// it.
void UsageExampleFinder::indexAllArticles()
{
    m_indexed.clear();
    m_indexedByWord.clear();
    for (const DictionaryTranslator::Source& source : m_dictionary.sources()) {
        if (source.format != DictionaryTranslator::Format::mueller) {
            continue; // FreeDict's articles hold no examples
        }
        for (qsizetype number = 0; number < source.dictionary->entryCount(); ++number) {
            const DictdDictionary::Entry entry = source.dictionary->entry(number);
            if (entry.headword.startsWith(u"00")) {
                continue; // dictd's own entries about the database
            }
            const Article article = MuellerArticleParser::parse(entry.text);
            for (const ArticleSense& sense : article.senses) {
                for (const ArticleItem& item : sense.items) {
                    std::optional<Candidate> candidate = candidateOf(item);
                    // A one-word item is never indexed: consider() rejects any candidate no longer
                    // than the term, and every term has at least one word.
                    if (!candidate || candidate->words.size() < 2) {
                        continue;
                    }
                    // The id must be read before the append at the end of this loop body, because
                    // it is the position the candidate is about to take in m_indexed.
                    const qsizetype id = m_indexed.size();
                    for (const QString& word : candidate->words) {
                        if (isFunctionWord(word)) {
                            continue;
                        }
                        QStringList keys{word};
                        for (const EnglishInflection::Candidate& base : EnglishInflection::candidates(word)) {
                            keys.append(base.base);
                        }
                        for (const QString& key : keys) {
                            QList<qsizetype>& ids = m_indexedByWord[key];
                            // An example's ids are appended consecutively, so checking only the
                            // last id keeps each example once per key, even when a word repeats or
                            // two words share a base.
                            if (ids.isEmpty() || ids.last() != id) {
                                ids.append(id);
                            }
                        }
                    }
                    m_indexed.append(std::move(*candidate));
                }
            }
        }
    }
}

QList<UsageExample> UsageExampleFinder::examples(const QString& term, qsizetype limit)
{
    // An empty term or a limit below one returns before any dictionary access.
    const QStringList termWords = wordsOf(term);
    if (termWords.isEmpty() || limit < 1) {
        return {};
    }
    QHash<QString, QSet<QString>> termLemmas;
    for (const QString& word : termWords) {
        termLemmas.insert(word, lemmas(word));
    }
    const auto sameForm = [this, &termLemmas](const QString& exampleWord, const QString& termWord) {
        if (exampleWord == termWord) {
            return true;
        }
        return lemmas(exampleWord).intersects(termLemmas.value(termWord));
    };

    struct Ranked {
        UsageExample example;
        int rank = 0;
    };
    QList<Ranked> ranked;
    QSet<QString> seen;
    // Weights 8, 4, 2 and 1 make each criterion outrank all the lower ones combined. For example,
    // an exact match from another article that is labelled and two words long scores 4+2+1 = 7,
    // which still comes before any match by form (8 or more). A match is marked in seen, so a copy
    // found later in the index is skipped.
    const auto consider = [&](const Candidate& candidate, bool own) {
        // The phrase itself is the term, not an example of it.
        if (candidate.words.size() <= termWords.size()) {
            return;
        }
        const QString key = candidate.words.join(u' ');
        if (seen.contains(key)) {
            return;
        }
        // The exact comparison runs first; the slower lemma comparison runs only when it fails.
        const bool exact = usesTerm(candidate.words, termWords, std::equal_to<QString>());
        if (!exact && !usesTerm(candidate.words, termWords, sameForm)) {
            return;
        }
        seen.insert(key);
        const bool goodLength =
            candidate.words.size() >= shortestGoodExample && candidate.words.size() <= longestGoodExample;
        ranked.append({candidate.example, (exact ? 0 : 8) + (own ? 0 : 4) + (candidate.labelled ? 2 : 0) +
                                              (goodLength ? 0 : 1)});
    };

    // The term's own articles: the term itself, its first word (where phrasal verbs and
    // idioms are written) in its base forms, then its other words.
    QStringList heads;
    // Once three heads are collected, later words and their base forms are dropped; the joined
    // term is always added first.
    const auto addHead = [&heads](const QString& head) {
        if (!head.isEmpty() && !heads.contains(head) && heads.size() < mostHeads) {
            heads.append(head);
        }
    };
    addHead(termWords.join(u' '));
    for (const QString& word : termWords) {
        // Function words are skipped as heads only in multi-word terms, so a single-word term such
        // as "up" still reads its own articles.
        if (isFunctionWord(word) && termWords.size() > 1) {
            continue;
        }
        addHead(word);
        for (const QString& base : cachedBaseForms(word)) {
            addHead(base);
        }
    }
    for (const QString& head : heads) {
        for (const std::shared_ptr<const Article>& article : m_dictionary.articlesOf(head)) {
            for (const ArticleSense& sense : article->senses) {
                for (const ArticleItem& item : sense.items) {
                    if (const std::optional<Candidate> candidate = candidateOf(item)) {
                        consider(*candidate, true);
                    }
                }
            }
        }
    }
    // Every article's examples, under the term's longest word.
    if (!m_indexed.isEmpty()) {
        // Only a strictly longer word replaces the current one, so a tie goes to the earlier word.
        QString longest;
        for (const QString& word : termWords) {
            if (!isFunctionWord(word) && word.size() > longest.size()) {
                longest = word;
            }
        }
        // Lists from several lemma keys can overlap; sorting and removing duplicates makes each
        // example considered once, in index (dictionary) order.
        QList<qsizetype> ids;
        for (const QString& key : termLemmas.value(longest)) {
            ids += m_indexedByWord.value(key);
        }
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const qsizetype id : ids) {
            consider(m_indexed[id], false);
        }
    }
    // A stable sort keeps the order of insertion within a rank: own articles first, then indexed
    // examples, each in dictionary order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    QList<UsageExample> found;
    for (qsizetype i = 0; i < ranked.size() && i < limit; ++i) {
        found.append(ranked[i].example);
    }
    return found;
}
