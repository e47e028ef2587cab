/*
 * Loads the bundled offline decks from a versioned JSON file into an immutable shelf and answers
 * lookups on it. fromJson checks the whole document and rejects it at the first bad field,
 * building the topic list, each deck's word list and an index by term as it goes. read adds file
 * access and errors around it, defaultPath picks the file, and installed keeps one shelf for the
 * process. newWords filters a deck's entries against the learner's cards with the same trimmed,
 * folded comparison the index uses.
 */
#include "OfflineDeckShelf.h"

#include "common/LexorinError.h"
#include "common/SystemErrorText.h"
#include "common/TextFolding.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

namespace {

const QString dataFileName = u"lexorin/offline-decks.json"_qs;

// Gives the member's text as stored, not trimmed, but treats a missing member, a non-string and a
// blank or whitespace-only string alike as absent.
std::optional<QString> stringMember(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

// All or nothing: one element that is not an object, or lacks any of the four strings, makes the
// whole list invalid rather than being skipped. An empty array gives an empty list.
std::optional<QList<OfflineDeckEntry>> entriesFromJson(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    QList<OfflineDeckEntry> entries;
    for (const QJsonValue& element : value.toArray()) {
        const QJsonObject object = element.toObject();
        const std::optional<QString> english = stringMember(object, u"english"_qs);
        const std::optional<QString> russian = stringMember(object, u"russian"_qs);
        const std::optional<QString> example = stringMember(object, u"example"_qs);
        const std::optional<QString> exampleRussian = stringMember(object, u"exampleRussian"_qs);
        if (!english || !russian || !example || !exampleRussian) {
            return std::nullopt;
        }
        entries.append({*english, *russian, *example, *exampleRussian});
    }
    return entries;
}

} // namespace

std::optional<OfflineDeckShelf> OfflineDeckShelf::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    const QJsonObject root = document.object();
    // A document that is not an object, lacks "format" or carries another version is rejected
    // (toInt gives 0 for a missing or non-numeric value), so a file of another layout is never
    // half-read.
    if (!document.isObject() || root.value(u"format"_qs).toInt() != formatVersion) {
        return std::nullopt;
    }
    // The most frequent words once, in rank order; a frequency deck is a prefix of them.
    const std::optional<QList<OfflineDeckEntry>> frequent = entriesFromJson(root.value(u"frequentWords"_qs));
    if (!frequent || !root.value(u"decks"_qs).isArray()) {
        return std::nullopt;
    }
    OfflineDeckShelf shelf;
    for (const QJsonValue& element : root.value(u"decks"_qs).toArray()) {
        const QJsonObject deck = element.toObject();
        const std::optional<QString> id = stringMember(deck, u"id"_qs);
        const std::optional<QString> title = stringMember(deck, u"title"_qs);
        const std::optional<QString> subtitle = stringMember(deck, u"subtitle"_qs);
        const std::optional<QString> systemImage = stringMember(deck, u"systemImage"_qs);
        const std::optional<QString> focus = stringMember(deck, u"focus"_qs);
        // Every deck needs an "offline-" id that no earlier deck used; a duplicate id rejects the
        // file rather than overwriting the earlier deck.
        if (!id || !isOfflineTopic(*id) || !title || !subtitle || !systemImage || !focus ||
            shelf.m_entries.contains(*id)) {
            return std::nullopt;
        }
        QList<OfflineDeckEntry> entries;
        // frequentWordCount wins over "entries" when both are present. A non-integer value reads
        // as -1 and fails the range check; with 500 frequent words, a count of 100 takes the first
        // 100 and 501 rejects the file.
        if (deck.contains(u"frequentWordCount"_qs)) {
            const int count = deck.value(u"frequentWordCount"_qs).toInt(-1);
            if (count < 1 || count > frequent->size()) {
                return std::nullopt;
            }
            entries = frequent->first(count);
        } else if (const std::optional<QList<OfflineDeckEntry>> own =
                       entriesFromJson(deck.value(u"entries"_qs))) {
            entries = *own;
        } else {
            return std::nullopt;
        }
        shelf.m_topics.append({*id, *title, *subtitle, *systemImage, *focus});
        for (const OfflineDeckEntry& entry : entries) {
            const QString key = TextFolding::fold(entry.english.trimmed());
            // The first deck to list a term owns its index entry, so entryFor returns the entry
            // from the earliest deck in file order.
            if (!shelf.m_byTerm.contains(key)) {
                shelf.m_byTerm.insert(key, entry);
            }
        }
        shelf.m_entries.insert(*id, entries);
    }
    return shelf;
}

OfflineDeckShelf OfflineDeckShelf::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(QStringLiteral("Не удалось открыть офлайн-колоды %1").arg(path),
                              SystemErrorText::ofFile(file));
    }
    std::optional<OfflineDeckShelf> shelf = fromJson(file.readAll());
    if (!shelf) {
        throw LexorinError(QStringLiteral("Файл офлайн-колод %1 повреждён или другой версии").arg(path));
    }
    return std::move(*shelf);
}

QString OfflineDeckShelf::defaultPath()
{
    // A set but blank variable falls through to the search; a non-blank one is returned unchecked,
    // so read fails later if it names no file.
    const QString chosen = qEnvironmentVariable("LEXORIN_OFFLINE_DECKS");
    if (!chosen.trimmed().isEmpty()) {
        return chosen;
    }
    QStringList candidates;
    // applicationDirPath needs a QCoreApplication, so without one only the standard data folders
    // and the build tree are tried.
    if (QCoreApplication::instance()) {
        candidates.append(QCoreApplication::applicationDirPath() + u"/../share/"_qs + dataFileName);
    }
    candidates.append(QStandardPaths::locate(QStandardPaths::GenericDataLocation, dataFileName));
#ifdef LEXORIN_BUILD_TREE_OFFLINE_DECKS
    // A program run from the build tree reads the file built beside it.
    candidates.append(QStringLiteral(LEXORIN_BUILD_TREE_OFFLINE_DECKS));
#endif
    for (const QString& candidate : candidates) {
        // locate gives an empty string when it finds nothing, hence the isEmpty check; the first
        // candidate that is a regular file wins, returned as an absolute path.
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile()) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return {};
}

std::shared_ptr<const OfflineDeckShelf> OfflineDeckShelf::installed()
{
    // Built once per process, thread-safely as any function-local static; a missing or unreadable
    // file leaves an empty shelf that is never read again.
    static const std::shared_ptr<const OfflineDeckShelf> shelf = [] {
        const QString path = defaultPath();
        if (path.isEmpty()) {
            return std::make_shared<const OfflineDeckShelf>();
        }
        try {
            return std::make_shared<const OfflineDeckShelf>(read(path));
        } catch (const LexorinError&) {
            return std::make_shared<const OfflineDeckShelf>(); // the Codex topics still work
        }
    }();
    return shelf;
}

std::optional<RecommendedDeckTopic> OfflineDeckShelf::topic(const QString& id) const
{
    for (const RecommendedDeckTopic& topic : m_topics) {
        if (topic.id == id) {
            return topic;
        }
    }
    return std::nullopt;
}

QList<OfflineDeckEntry> OfflineDeckShelf::entries(const QString& topicID) const
{
    return m_entries.value(topicID);
}

std::optional<OfflineDeckEntry> OfflineDeckShelf::entryFor(const QString& english) const
{
    const auto found = m_byTerm.constFind(TextFolding::fold(english.trimmed()));
    if (found == m_byTerm.cend()) {
        return std::nullopt;
    }
    return *found;
}

// The set starts with the learner's folded terms and also takes each accepted entry's key, so
// entries folding to the same term yield only the first. Example: with a deck holding "cat" and
// entries "cat", "dog", "dog ", only "dog" is returned.
QList<RecommendedVocabularyEntry> OfflineDeckShelf::newWords(const QList<OfflineDeckEntry>& entries,
                                                             const QList<Card>& deck)
{
    QSet<QString> known;
    for (const Card& card : deck) {
        known.insert(TextFolding::fold(card.english.trimmed()));
    }
    QList<RecommendedVocabularyEntry> words;
    for (const OfflineDeckEntry& entry : entries) {
        const QString key = TextFolding::fold(entry.english.trimmed());
        if (!known.contains(key)) {
            known.insert(key);
            words.append({entry.english, entry.russian});
        }
    }
    return words;
}
