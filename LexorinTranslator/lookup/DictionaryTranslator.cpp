/*
 * Turns an English capture into a Russian translation by trying, in order, every reading as a
 * headword, a single word's inflected bases, a phrase inside the articles of its words, and
 * finally hyphenated headwords; the first non-empty answer wins. Every lookup gathers entry
 * numbers from all sources through articles() and reads them through parsed(), which parses with
 * the source's format and keeps recent articles in a most-recently-used list indexed by a hash.
 * References in articles are followed through followed() and phraseIn(), each hop raising a depth
 * that is capped. The cache is shared by all of these calls, and lookups may throw DictionaryError
 * from a dictionary's data.
 */
#include "DictionaryTranslator.h"

#include "EnglishInflection.h"
#include "FreeDictArticleParser.h"
#include "MuellerArticleParser.h"
#include "PhraseMatcher.h"
#include "QueryText.h"
#include "TranslationChooser.h"
#include "dictd/DictionaryError.h"
#include "dictd/HeadwordKey.h"

#include <QRegularExpression>

namespace {

// At most this many parsed articles stay kept; the insertion that makes the list one longer evicts
// the oldest.
constexpr qsizetype keptArticles = 1024;
// References are followed only while depth is below this, so a chain of pointers, or two articles
// pointing at each other, stops after three hops.
constexpr int deepestPointer = 3;

// Short words that never lead a phrase's search: the phrase is looked for under its
// other words.
bool isFunctionWord(const QString& word)
{
    // Built once; the lookup below is an exact, case-sensitive comparison against this list.
    static const QStringList words{
        u"a"_qs,        u"an"_qs,     u"the"_qs,  u"to"_qs,   u"of"_qs,   u"in"_qs,   u"on"_qs,
        u"at"_qs,       u"by"_qs,     u"for"_qs,  u"with"_qs, u"from"_qs, u"up"_qs,   u"out"_qs,
        u"off"_qs,      u"and"_qs,    u"or"_qs,   u"it"_qs,   u"is"_qs,   u"be"_qs,   u"one's"_qs,
        u"oneself"_qs,  u"my"_qs,     u"your"_qs, u"his"_qs,  u"her"_qs,  u"its"_qs,  u"our"_qs,
        u"their"_qs,    u"into"_qs,   u"over"_qs, u"as"_qs,   u"smb"_qs,  u"smth"_qs, u"something"_qs,
        u"somebody"_qs, u"someone"_qs};
    return words.contains(word);
}

// "hallo(a)" is "hallo" or "halloa".
QStringList spellings(const QString& target)
{
    // Only the first group without nested parentheses is handled: "hallo(a)" matches "(a)" at
    // position 5, so removing it gives "hallo" and replacing it by its content gives "halloa".
    static const QRegularExpression optional(u"\\(([^()]*)\\)"_qs);
    const QRegularExpressionMatch match = optional.match(target);
    if (!match.hasMatch()) {
        // No optional part: the target is its only spelling.
        return {target};
    }
    QString without = target;
    without.remove(match.capturedStart(), match.capturedLength());
    QString with = target;
    with.replace(match.capturedStart(), match.capturedLength(), match.captured(1));
    // simplified() collapses the double space left when a group is removed from the middle, so
    // "take (a) walk" gives "take walk".
    return {without.simplified(), with.simplified()};
}

} // namespace

DictionaryTranslator::DictionaryTranslator(QList<Source> sources) : m_sources(std::move(sources)) {}

QList<DictionaryTranslator::Source> DictionaryTranslator::sourcesIn(const QString& directory,
                                                                    QStringList& problems)
{
    // The order of this list is the order sources are asked; a null from open() means the
    // dictionary is absent and it is skipped without a problem.
    const QList<std::pair<QString, Format>> known{{QStringLiteral("mueller7"), Format::mueller},
                                                  {QStringLiteral("freedict-eng-rus"), Format::freeDict}};
    QList<Source> sources;
    for (const auto& [name, format] : known) {
        try {
            if (std::shared_ptr<DictdDictionary> dictionary = DictdDictionary::open(directory, name)) {
                sources.append({std::move(dictionary), format});
            }
        } catch (const DictionaryError& error) {
            // A dictionary that fails to open only adds its description; the loop goes on to the
            // next one.
            problems.append(error.description());
        }
    }
    return sources;
}

std::shared_ptr<const Article> DictionaryTranslator::parsed(qsizetype source, qsizetype number)
{
    // The source goes above bit 40 and the entry number below it, so pairs stay distinct while the
    // number is below 2^40; source 1, number 7 gives 0x10000000007.
    const quint64 key = (quint64(source) << 40) | quint64(number);
    if (const auto kept = m_recentByKey.constFind(key); kept != m_recentByKey.cend()) {
        // splice moves the hit to the front without invalidating iterators, so the hash's stored
        // iterator stays right and the list stays newest first.
        m_recent.splice(m_recent.begin(), m_recent, *kept);
        return m_recent.front().second;
    }
    // On a miss entry() may throw, which leaves the cache untouched.
    const DictdDictionary::Entry entry = m_sources[source].dictionary->entry(number);
    auto article = std::make_shared<const Article>(m_sources[source].format == Format::mueller
                                                       ? MuellerArticleParser::parse(entry.text)
                                                       : FreeDictArticleParser::parse(entry.text));
    m_recent.emplace_front(key, article);
    m_recentByKey.insert(key, m_recent.begin());
    if (qsizetype(m_recent.size()) > keptArticles) {
        // The hash entry is removed first because its key is read from the node that pop_back()
        // destroys; a caller still holding the evicted article keeps it alive through its shared
        // pointer.
        m_recentByKey.remove(m_recent.back().first);
        m_recent.pop_back();
    }
    return article;
}

QList<DictionaryTranslator::Found> DictionaryTranslator::articles(const QString& headword, bool hyphenated)
{
    // Sources in their order, each one's numbers in the order the dictionary gives; empty when no
    // headword matches.
    QList<Found> found;
    for (qsizetype source = 0; source < m_sources.size(); ++source) {
        const DictdDictionary& dictionary = *m_sources[source].dictionary;
        for (const qsizetype number :
             hyphenated ? dictionary.hyphenatedEntryNumbers(headword) : dictionary.entryNumbers(headword)) {
            found.append({source, number});
        }
    }
    return found;
}

std::optional<DictionaryTranslator::Translation> DictionaryTranslator::translate(const QString& text,
                                                                                 PartOfSpeech hint)
{
    const QString normalised = QueryText::normalised(text);
    // With a hint, the whole normalised text is tried first as a headword of that part of speech;
    // failing that, the hint-less search runs and may try the same headword again with the
    // readings' own hints.
    if (hint != PartOfSpeech::unknown && !normalised.isEmpty()) {
        if (std::optional<Translation> found = headword(normalised, hint, 0)) {
            return found;
        }
    }
    return translate(text);
}

std::optional<DictionaryTranslator::Translation> DictionaryTranslator::translate(const QString& text)
{
    const QString normalised = QueryText::normalised(text);
    if (normalised.isEmpty()) {
        return std::nullopt;
    }
    const QList<QueryText::Reading> readings = QueryText::readings(normalised);
    // Each pass covers all readings before the next pass starts, so an exact headword of a later
    // reading beats an inflected form of an earlier one.
    for (const QueryText::Reading& reading : readings) {
        if (std::optional<Translation> found = headword(reading.text, reading.hint, 0)) {
            return found;
        }
    }
    for (const QueryText::Reading& reading : readings) {
        const QStringList words = QueryText::words(reading.text);
        // Endings are tried only for readings of one word.
        if (words.size() == 1) {
            if (std::optional<Translation> found = inflected(words.first(), reading.hint)) {
                return found;
            }
        }
    }
    for (const QueryText::Reading& reading : readings) {
        const QStringList words = QueryText::words(reading.text);
        // Phrases of two to maximumPhraseWords words; longer readings skip this pass.
        if (words.size() > 1 && words.size() <= maximumPhraseWords) {
            if (std::optional<Translation> found = phrase(words)) {
                return found;
            }
        }
    }
    for (const QueryText::Reading& reading : readings) {
        // Last resort: the same readings looked up among hyphenated headwords.
        if (std::optional<Translation> found = headword(reading.text, reading.hint, 0, 0, 0, true)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<DictionaryTranslator::Translation> DictionaryTranslator::headword(const QString& word,
                                                                                PartOfSpeech hint, int depth,
                                                                                int homonym, int block,
                                                                                bool hyphenated)
{
    return translationOf(word, articles(word, hyphenated), hint, depth, homonym, block);
}

std::optional<DictionaryTranslator::Translation>
DictionaryTranslator::translationOf(const QString& word, const QList<Found>& all, PartOfSpeech hint,
                                    int depth, int homonym, int block)
{
    for (const Found& found : all) {
        // Holding the shared pointer keeps `article` valid even if later parsed() calls made while
        // following a reference evict it from the cache.
        const std::shared_ptr<const Article> kept = parsed(found.source, found.number);
        const Article& article = *kept;
        // Articles whose apostrophes disagree with the word are passed over.
        if (!HeadwordKey::apostrophesAgree(word, article.headword)) {
            continue;
        }
        const TranslationChooser::Choice choice =
            TranslationChooser::forHeadword(article, hint, homonym, block);
        // A reference is tried before the article's own text; when following it finds nothing,
        // this article's translation is used if it has one, otherwise the next article is tried.
        if (choice.reference && depth < deepestPointer) {
            if (std::optional<Translation> followedTo = followed(*choice.reference, depth + 1)) {
                return followedTo;
            }
        }
        if (!choice.translation.isEmpty()) {
            // The answer carries the article's own headword, which may differ from the queried
            // word in case or accents.
            return Translation{choice.translation, m_sources[found.source].dictionary->name(),
                               article.headword};
        }
    }
    return std::nullopt;
}

std::optional<DictionaryTranslator::Translation>
DictionaryTranslator::followed(const ArticleReference& reference, int depth)
{
    // Each spelling is looked up with no part of speech but with the reference's homonym and block
    // numbers, at the raised depth.
    for (const QString& spelling : spellings(reference.target)) {
        if (std::optional<Translation> found =
                headword(spelling, PartOfSpeech::unknown, depth, reference.homonym, reference.block)) {
            return found;
        }
    }
    return std::nullopt;
}

std::optional<DictionaryTranslator::Translation> DictionaryTranslator::inflected(const QString& word,
                                                                                 PartOfSpeech hint)
{
    // Candidates come in EnglishInflection's order; a caller's hint overrides the candidate's
    // guessed part of speech. Depth restarts at 0 for each base.
    for (const EnglishInflection::Candidate& candidate : EnglishInflection::candidates(word)) {
        const PartOfSpeech wanted = hint != PartOfSpeech::unknown ? hint : candidate.hint;
        if (std::optional<Translation> found = headword(candidate.base, wanted, 0)) {
            return found;
        }
    }
    return std::nullopt;
}

QList<std::shared_ptr<const Article>> DictionaryTranslator::articlesOf(const QString& headword)
{
    QList<std::shared_ptr<const Article>> found;
    for (const Found& where : articles(headword)) {
        found.append(parsed(where.source, where.number));
    }
    return found;
}

bool DictionaryTranslator::isHeadword(const QString& word) const
{
    // Asks each dictionary's index directly, without parsing any article.
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [&word](const Source& source) { return source.dictionary->contains(word); });
}

QStringList DictionaryTranslator::lemmasOf(const QString& word)
{
    QStringList forms = irregularBases(word);
    // A word that is itself a headword gets no ending-based bases, so "employer" is not reduced to
    // "employ"; baseForms() differs only by lacking this return.
    if (isHeadword(word)) {
        return forms;
    }
    for (const EnglishInflection::Candidate& candidate : EnglishInflection::candidates(word)) {
        if (!forms.contains(candidate.base) && isHeadword(candidate.base)) {
            forms.append(candidate.base);
        }
    }
    return forms;
}

QStringList DictionaryTranslator::baseForms(const QString& word)
{
    QStringList forms = irregularBases(word);
    for (const EnglishInflection::Candidate& candidate : EnglishInflection::candidates(word)) {
        if (!forms.contains(candidate.base) && isHeadword(candidate.base)) {
            forms.append(candidate.base);
        }
    }
    return forms;
}

QStringList DictionaryTranslator::irregularBases(const QString& word)
{
    QStringList forms;
    // Irregular forms: the dictionary's own pointer ("gave: _p. от give").
    for (const Found& found : articles(word)) {
        // Only references marked as inflection pointers count; other references in the word's
        // articles add nothing. A form named by several dictionaries appears once, at its first
        // place.
        const TranslationChooser::Choice choice =
            TranslationChooser::forHeadword(*parsed(found.source, found.number));
        if (choice.reference && choice.reference->inflection) {
            for (const QString& spelling : spellings(choice.reference->target)) {
                if (!forms.contains(spelling)) {
                    forms.append(spelling);
                }
            }
        }
    }
    return forms;
}

std::optional<DictionaryTranslator::Translation> DictionaryTranslator::phrase(const QStringList& words)
{
    // The ways to say it: as typed, and with its first word in a base form ("gave up").
    QList<QStringList> sayings{words};
    QStringList heads;
    auto addHead = [&heads](const QString& head) {
        if (!heads.contains(head)) {
            heads.append(head);
        }
    };
    // "gave up" gives the sayings ["gave","up"] and ["give","up"].
    for (const QString& base : baseForms(words.first())) {
        QStringList based = words;
        based.first() = base;
        sayings.append(based);
    }
    // Heads are the sayings' first words unless they are function words, then later words as
    // headwords or by their first base form; in the example the heads are "gave" and "give", and
    // "up" is skipped.
    for (const QStringList& saying : sayings) {
        if (!isFunctionWord(saying.first())) {
            addHead(saying.first());
        }
    }
    for (const QString& word : words.mid(1)) {
        if (isFunctionWord(word)) {
            continue;
        }
        if (isHeadword(word)) {
            addHead(word);
            continue;
        }
        if (const QStringList bases = baseForms(word); !bases.isEmpty()) {
            addHead(bases.first());
        }
    }
    // When every word is a function word, all words become heads so the search still has somewhere
    // to look.
    if (heads.isEmpty()) {
        for (const QString& word : words) {
            addHead(word);
        }
    }
    // Exact matches under every head are tried before any loose match, so an exact phrase under a
    // later head beats a loose one under the first.
    for (const bool exactOnly : {true, false}) {
        for (const QString& head : heads) {
            if (std::optional<Translation> found = phraseIn(head, sayings, exactOnly, 0)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<DictionaryTranslator::Translation>
DictionaryTranslator::phraseIn(const QString& head, const QList<QStringList>& sayings, bool exactOnly,
                               int depth)
{
    for (const Found& found : articles(head)) {
        const std::shared_ptr<const Article> kept = parsed(found.source, found.number);
        const Article& article = *kept;
        // Every item with English text in every sense is matched against each saying; `s` and `i`
        // locate it for forPhrase().
        for (qsizetype s = 0; s < article.senses.size(); ++s) {
            const QList<ArticleItem>& items = article.senses[s].items;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const ArticleItem& item = items[i];
                if (item.english.isEmpty()) {
                    continue;
                }
                bool matched = false;
                for (const QStringList& saying : sayings) {
                    const PhraseMatcher::Match match = PhraseMatcher::match(item.english, saying);
                    if (match == PhraseMatcher::Match::exact ||
                        (!exactOnly && match == PhraseMatcher::Match::loose)) {
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    continue;
                }
                // An item with no Russian variants but a reference is searched again under the
                // reference's target, as written and not split into spellings; if nothing matches
                // there, the item is skipped rather than answered.
                if (item.variants.isEmpty() && item.reference && depth < deepestPointer) {
                    // "to break the ice см. ice 1": the phrase is explained under "ice".
                    if (std::optional<Translation> there =
                            phraseIn(item.reference->target, sayings, exactOnly, depth + 1)) {
                        return there;
                    }
                    continue;
                }
                // An empty text from the chooser moves on to the next item; a found answer carries
                // the item's English, not the head, as its headword.
                const QString text = TranslationChooser::forPhrase(article, s, i);
                if (!text.isEmpty()) {
                    return Translation{text, m_sources[found.source].dictionary->name(), item.english};
                }
            }
        }
    }
    return std::nullopt;
}
