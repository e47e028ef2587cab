/*
 * Builds the offline deck data from the dictionaries. frequencyOrder() turns a word-count JSON
 * array into a ranked list of lower-case words. frequentEntries() and topicEntries() turn words or
 * parsed topic terms into entries through entryFor(), which needs a Cyrillic translation and one
 * usage example. shelfJson() writes the frequent entries once, followed by the deck descriptions.
 * The dictionary is shared with the owned UsageExampleFinder, so calling indexAllArticles() first
 * widens the examples that every later entryFor() and coverage() call can find. Bad input throws
 * LexorinError with a message naming the record or line.
 */
#include "OfflineDeckBuilder.h"

#include "common/LexorinError.h"
#include "common/TextFolding.h"
#include "lookup/ArticleText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// A translation without any Cyrillic letter is treated as no translation at all.
bool hasCyrillic(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return ArticleText::isCyrillicLetter(c); });
}

QJsonObject entryJson(const OfflineDeckEntry& entry)
{
    return {{u"english"_qs, entry.english},
            {u"russian"_qs, entry.russian},
            {u"example"_qs, entry.example},
            {u"exampleRussian"_qs, entry.exampleRussian}};
}

QJsonArray entriesJson(const QList<OfflineDeckEntry>& entries)
{
    QJsonArray array;
    for (const OfflineDeckEntry& entry : entries) {
        array.append(entryJson(entry));
    }
    return array;
}

} // namespace

OfflineDeckBuilder::OfflineDeckBuilder(DictionaryTranslator& dictionary)
    : m_dictionary(dictionary), m_examples(dictionary)
{
}

bool OfflineDeckBuilder::isFunctionWord(const QString& word)
{
    // The set is built once from the space-separated list; lookups are exact, so callers pass
    // lower-case words, as frequencyOrder() produces.
    static const QSet<QString> words = [] {
        const QString list = QStringLiteral(
            // articles, pronouns, determiners
            "a an the i me my mine myself you your yours yourself yourselves he him his himself she her hers "
            "herself it its itself we us our ours ourselves they them their theirs themselves this that "
            "these "
            "those what which who whom whose where when why how there here all any both each either neither "
            "every some such no none nor not own same other another "
            // auxiliaries and modals
            "am is are was were be been being have has had having do does did doing can could will would "
            "shall "
            "should may might must ought "
            // prepositions and conjunctions
            "of in on at by for with about against between into through during before after above below to "
            "from up down out off over under again then once and but or if because as until while so than "
            "too "
            "very just whether unless upon onto toward towards via per "
            // the pieces of contractions and fillers
            "s t ll re ve m d don didn doesn isn wasn aren weren won wouldn couldn shouldn haven hasn hadn "
            "ain "
            "gonna wanna gotta oh uh um hmm ah eh huh yeah hey ok okay mm");
        const QStringList split = list.split(u' ', Qt::SkipEmptyParts);
        return QSet<QString>(split.begin(), split.end());
    }();
    return words.contains(word);
}

QStringList OfflineDeckBuilder::frequencyOrder(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray()) {
        throw LexorinError(
            QStringLiteral("Список частот должен быть JSON-массивом объектов {\"word\", \"count\"}"));
    }
    // Only plain ASCII letters pass, so records such as "don't" or "e-mail" are skipped.
    static const QRegularExpression letters(u"^[A-Za-z]+$"_qs);
    struct Word {
        qint64 count = 0;
        // The 1-based position of the word's first record; it breaks ties in count.
        qsizetype first = 0;
        bool writtenSmall = false; // seen in lower case at least once: not only a name
    };
    QHash<QString, Word> words;
    qsizetype position = 0;
    for (const QJsonValue& element : document.array()) {
        const QJsonObject object = element.toObject();
        const QString written = object.value(u"word"_qs).toString();
        // A missing or non-numeric count reads as -1 and throws; a fractional count is truncated
        // toward zero. A non-object element has no word and also throws.
        const qint64 count = qint64(object.value(u"count"_qs).toDouble(-1));
        if (written.isEmpty() || count < 0) {
            throw LexorinError(
                QStringLiteral("В списке частот запись %1 без слова или частоты").arg(position + 1));
        }
        ++position;
        // Skipped records still advance the position, so first stays each word's record number in
        // the whole list.
        if (!letters.match(written).hasMatch()) {
            continue;
        }
        // Case variants merge: "The" with 10 and "the" with 5 give "the" with 15 and writtenSmall
        // true, while "London", never written in lower case, is dropped below.
        const QString word = written.toLower();
        auto found = words.find(word);
        if (found == words.end()) {
            found = words.insert(word, Word{0, position, false});
        }
        found->count += count;
        found->writtenSmall = found->writtenSmall || written == word;
    }
    QStringList order;
    for (auto it = words.cbegin(); it != words.cend(); ++it) {
        if (it->writtenSmall) {
            order.append(it.key());
        }
    }
    // Count descending, then first appearance. The positions are unique, so the order is total and
    // does not depend on the hash's iteration order.
    std::sort(order.begin(), order.end(), [&words](const QString& a, const QString& b) {
        const Word& first = words[a];
        const Word& second = words[b];
        return first.count != second.count ? first.count > second.count : first.first < second.first;
    });
    return order;
}

// Checks run in order (translation, then headword, then example), so why names the first failure,
// and the example search runs only for words that pass the cheaper checks.
std::optional<OfflineDeckEntry> OfflineDeckBuilder::entryFor(const QString& term, bool headwordOnly,
                                                             QString* why, PartOfSpeech hint)
{
    const auto because = [why](const QString& reason) {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    const std::optional<DictionaryTranslator::Translation> translation = m_dictionary.translate(term, hint);
    if (!translation || !hasCyrillic(translation->text)) {
        return because(QStringLiteral("нет перевода"));
    }
    // Folded comparison: if "went" is answered from the headword "go", the word is rejected as
    // "форма слова go".
    if (headwordOnly && TextFolding::fold(translation->headword) != TextFolding::fold(term)) {
        return because(QStringLiteral("форма слова %1").arg(translation->headword));
    }
    const QList<UsageExample> examples = m_examples.examples(term, 1);
    if (examples.isEmpty()) {
        return because(QStringLiteral("нет примера"));
    }
    return OfflineDeckEntry{term, translation->text, examples.first().english, examples.first().russian};
}

// Function words and one-letter words are skipped before any lookup; the result has fewer than
// `wanted` entries when the order runs out.
QList<OfflineDeckEntry> OfflineDeckBuilder::frequentEntries(const QStringList& order, qsizetype wanted)
{
    QList<OfflineDeckEntry> entries;
    for (const QString& word : order) {
        if (entries.size() >= wanted) {
            break;
        }
        if (isFunctionWord(word) || word.size() < 2) {
            continue;
        }
        if (std::optional<OfflineDeckEntry> entry = entryFor(word, true)) {
            entries.append(*entry);
        }
    }
    return entries;
}

// Each word lands in exactly one outcome: untranslated, translated without an example, or
// translated with an example, so translated equals withoutExample's size plus withExample.
OfflineDeckBuilder::Coverage OfflineDeckBuilder::coverage(const QStringList& words)
{
    Coverage coverage;
    for (const QString& word : words) {
        ++coverage.words;
        const std::optional<DictionaryTranslator::Translation> translation = m_dictionary.translate(word);
        if (!translation || !hasCyrillic(translation->text)) {
            coverage.untranslated.append(word);
        } else if (m_examples.examples(word, 1).isEmpty()) {
            ++coverage.translated;
            coverage.withoutExample.append(word);
        } else {
            ++coverage.translated;
            ++coverage.withExample;
        }
    }
    return coverage;
}

QStringList OfflineDeckBuilder::contentWords(const QStringList& order)
{
    QStringList words = order;
    // The same filter that frequentEntries() applies, without any dictionary lookup.
    words.removeIf([](const QString& word) { return isFunctionWord(word) || word.size() < 2; });
    return words;
}

// Blank and "#" lines are skipped in both parts, so a term cannot begin with "#". A repeated
// header key keeps its last value.
OfflineDeckBuilder::TopicList OfflineDeckBuilder::parseTopicList(const QString& text)
{
    TopicList topic;
    bool inTerms = false;
    QSet<QString> seen;
    const QStringList lines = text.split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        const QString line = lines[number].trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line == u"---") {
            inTerms = true;
            continue;
        }
        if (inTerms) {
            Term term{line, PartOfSpeech::unknown};
            static const QList<std::pair<QString, PartOfSpeech>> hints{{u"(n.)"_qs, PartOfSpeech::noun},
                                                                       {u"(v.)"_qs, PartOfSpeech::verb},
                                                                       {u"(a.)"_qs, PartOfSpeech::adjective}};
            // The marks differ, so at most one can end the line; without one, the whole trimmed
            // line is the term with no hint, and "trip (n.)" becomes "trip" with noun.
            for (const auto& [mark, partOfSpeech] : hints) {
                if (line.endsWith(mark)) {
                    term = {line.chopped(mark.size()).trimmed(), partOfSpeech};
                }
            }
            // Duplicates are detected after removing the mark and folding, so "trip (n.)" and
            // "trip (v.)" in one list throw.
            const QString key = TextFolding::fold(term.english);
            if (term.english.isEmpty() || seen.contains(key)) {
                throw LexorinError(
                    QStringLiteral("Строка %1: «%2» пуста или уже есть в списке").arg(number + 1).arg(line));
            }
            seen.insert(key);
            topic.terms.append(term);
            continue;
        }
        // A line without a colon still reaches the check below, which throws because colon is
        // negative.
        const qsizetype colon = line.indexOf(u':');
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        QString* field = key == u"id"         ? &topic.id
                         : key == u"title"    ? &topic.title
                         : key == u"subtitle" ? &topic.subtitle
                         : key == u"symbol"   ? &topic.symbol
                         : key == u"focus"    ? &topic.focus
                                              : nullptr;
        if (colon < 0 || !field || value.isEmpty()) {
            throw LexorinError(QStringLiteral("Строка %1: ожидается «ключ: значение» (id, title, subtitle, "
                                              "symbol, focus)")
                                   .arg(number + 1));
        }
        *field = value;
    }
    // The id must be one that OfflineDeckShelf accepts as an offline topic, every header field
    // must be set, and at least one term must follow "---".
    if (!OfflineDeckShelf::isOfflineTopic(topic.id) || topic.title.isEmpty() || topic.subtitle.isEmpty() ||
        topic.symbol.isEmpty() || topic.focus.isEmpty() || topic.terms.isEmpty()) {
        throw LexorinError(
            QStringLiteral("Нужны id (offline-…), title, subtitle, symbol, focus и слова после ---"));
    }
    return topic;
}

// leftOut is appended to, not cleared. The count is checked only after every term has been tried,
// so the error lists every term that was left out.
QList<OfflineDeckEntry> OfflineDeckBuilder::topicEntries(const TopicList& topic, QStringList& leftOut)
{
    QList<OfflineDeckEntry> entries;
    for (const Term& term : topic.terms) {
        QString why;
        if (std::optional<OfflineDeckEntry> entry = entryFor(term.english, false, &why, term.hint)) {
            entries.append(*entry);
        } else {
            leftOut.append(term.english + QStringLiteral(": ") + why);
        }
    }
    if (entries.size() < fewestTopicEntries || entries.size() > mostTopicEntries) {
        throw LexorinError(
            QStringLiteral(
                "Тема %1: %2 слов со словарной статьёй и примером, а нужно от %3 до %4 (не вошли: %5)")
                .arg(topic.id)
                .arg(entries.size())
                .arg(fewestTopicEntries)
                .arg(mostTopicEntries)
                .arg(leftOut.join(u", "_qs)));
    }
    return entries;
}

QJsonObject OfflineDeckBuilder::shelfJson(const QList<OfflineDeckEntry>& frequent,
                                          const QList<FrequencyDeck>& frequencyDecks,
                                          const QList<std::pair<TopicList, QList<OfflineDeckEntry>>>& topics)
{
    QJsonArray decks;
    for (const FrequencyDeck& deck : frequencyDecks) {
        // A deck stores only its word count, clamped to the frequent entries available: a
        // 1000-word deck with 800 entries gets 800, while its id keeps the requested 1000.
        const int count = int(std::min<qsizetype>(deck.count, frequent.size()));
        decks.append(QJsonObject{
            {u"id"_qs, QStringLiteral("offline-frequent-%1").arg(deck.count)},
            {u"title"_qs, deck.title},
            {u"subtitle"_qs, QStringLiteral("Офлайн · частые слова живой речи")},
            {u"systemImage"_qs, deck.symbol},
            {u"focus"_qs,
             QStringLiteral("частотный словарь, самые частые слова английской речи, frequent words")},
            {u"frequentWordCount"_qs, count}});
    }
    for (const auto& [topic, entries] : topics) {
        decks.append(QJsonObject{{u"id"_qs, topic.id},
                                 {u"title"_qs, topic.title},
                                 {u"subtitle"_qs, topic.subtitle},
                                 {u"systemImage"_qs, topic.symbol},
                                 {u"focus"_qs, topic.focus},
                                 {u"entries"_qs, entriesJson(entries)}});
    }
    return {{u"format"_qs, OfflineDeckShelf::formatVersion},
            {u"frequentWords"_qs, entriesJson(frequent)},
            {u"decks"_qs, decks}};
}
