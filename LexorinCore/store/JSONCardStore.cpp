/*
 * Keeps the card deck in one JSON file and serves each store operation from it. Reads go through
 * deckForReading, which reuses the deck held in m_known only when the file's stamp and the lock
 * file's generation prove it is still the file's. Every change goes through change, which takes
 * the deck lock (or runs unlocked while no lock file exists), edits a copy of the deck and hands
 * it to commit. commit writes the text, then a fresh generation, then the file, and keeps the
 * result as the known deck. All public operations lock m_mutex before touching m_known or the
 * buffers.
 */
#include "JSONCardStore.h"

#include "CardStoreError.h"
#include "DeckFileOnDisk.h"
#include "DeckFileText.h"
#include "RecommendedDeckImportError.h"
#include "common/CalendarDay.h"
#include "common/RussianText.h"
#include "common/Saturating.h"
#include "common/TextFolding.h"
#include "learning/ReviewScheduler.h"
#include "offline/OfflineDeckShelf.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <algorithm>
#include <type_traits>

namespace {

// Whitespace around the value is trimmed, and a blank value counts as unset.
const QString dataDirectoryVariable = QStringLiteral("LEXORIN_DATA_DIRECTORY");
const QString deckFileName = QStringLiteral("cards.json");
// How long taking the deck lock may wait; passed to every DeckLock this store makes.
constexpr std::chrono::seconds lockPatience(10);
// Entry limit for topics that are not offline shelf topics; an import with more entries is
// rejected as invalidEntries before the file is touched.
constexpr qsizetype largestImport = 100;
// The offline shelf's decks are our own data, checked when they are built: its frequency
// decks hold up to 5,000 words.
constexpr qsizetype largestOfflineImport = 5000;

// The key is folded once by the caller, so only the card's side is folded per comparison.
bool matches(const Card& card, const QString& foldedEnglish)
{
    return TextFolding::fold(card.english) == foldedEnglish;
}

// The items ordered by an instant, equal instants in their stored order. Sorting
// (instant, position) pairs and copying each item once is far cheaper on a large
// deck than sorting the records themselves.
template <typename T>
QList<T> stableSortedByInstant(const QList<T>& items, QDateTime T::*instant, bool newestFirst)
{
    // Each pair holds a sortable instant and the item's position; only these pairs are sorted, not
    // the items.
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(static_cast<std::size_t>(items.size()));
    for (qsizetype index = 0; index < items.size(); ++index) {
        const qint64 milliseconds = (items[index].*instant).toMSecsSinceEpoch();
        // Negating gives newest first with an ascending sort: instants 100, 300, 100 at positions
        // 0, 1, 2 become (-100,0), (-300,1), (-100,2), which sort to positions 1, 0, 2.
        order.emplace_back(newestFirst ? -milliseconds : milliseconds, index);
    }
    // Positions are distinct, so sorting the pairs keeps equal instants in stored order.
    std::sort(order.begin(), order.end());
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : order) {
        sorted.append(items[entry.second]);
    }
    return sorted;
}

} // namespace

// The deck as the store last read or wrote it, with what proves that the file still
// holds it: the file's stamp and the generation that came with it (none when the
// lock file held none or changed while the file was read, which proves nothing).
// `text` is the file's text with where each record lies, known after the store's own
// writes.
struct JSONCardStore::KnownDeck {
    DeckFile deck;
    DeckFileText text;
    DeckFileStamp stamp;
    std::optional<DeckGeneration> generation;

    // True only when a generation was recorded, the lock file's current generation equals it, and
    // the file's current stamp equals the recorded one; a missing stamp (`now` empty) never
    // matches.
    bool provenBy(const std::optional<DeckGeneration>& current, const std::optional<DeckFileStamp>& now) const
    {
        return generation && current == generation && now == stamp;
    }
};

// With no zone given, timeZone() asks for the current zone at each call, so a zone change is seen
// by the next operation.
JSONCardStore::JSONCardStore(QString filePath, std::optional<QTimeZone> timeZone)
    : m_filePath(std::move(filePath)), m_timeZone(std::move(timeZone))
{
}

JSONCardStore::~JSONCardStore() = default;

// A relative configured folder is resolved against the current directory: " ./data " run from
// /work gives /work/data/cards.json.
QString JSONCardStore::defaultFilePath(const QProcessEnvironment& environment)
{
    const QString configured = environment.value(dataDirectoryVariable).trimmed();
    if (!configured.isEmpty()) {
        return QDir::cleanPath(QDir::current().absoluteFilePath(configured) + QLatin1Char('/') +
                               deckFileName);
    }
    // Without the variable, the deck lives under a Lexorin folder in the generic data location.
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty()) {
        throw FileSystemError(QStringLiteral("Не удалось определить папку для данных Lexorin"));
    }
    return QDir::cleanPath(dataFolder + QStringLiteral("/Lexorin/") + deckFileName);
}

std::shared_ptr<JSONCardStore> JSONCardStore::defaultStore(const QProcessEnvironment& environment)
{
    return std::make_shared<JSONCardStore>(defaultFilePath(environment));
}

QTimeZone JSONCardStore::timeZone() const
{
    return m_timeZone.value_or(CalendarDay::currentTimeZone());
}

// The lock file is the deck's path with ".lock" appended, so it sits beside the deck.
QString JSONCardStore::lockFilePath() const
{
    return m_filePath + QStringLiteral(".lock");
}

// m_known is dropped first, so if reading or decoding throws the store holds no known deck and the
// next operation reads the file again. A missing file gives an empty DeckFile. The text stays
// empty because record positions are only known after the store's own writes, and m_readBuffer is
// reused between reads.
const JSONCardStore::KnownDeck& JSONCardStore::readFile(const std::optional<DeckGeneration>& generation)
{
    m_known.reset();
    const DeckFileStamp stamp = DeckFileOnDisk::read(m_filePath, m_readBuffer);
    DeckFile deck;
    if (stamp.exists) {
        std::optional<DeckFile> decoded = decodeDeckFile(m_readBuffer);
        if (!decoded) {
            throw CardStoreError(CardStoreError::Kind::unreadableData);
        }
        deck = std::move(*decoded);
    }
    m_known = std::make_unique<KnownDeck>(KnownDeck{std::move(deck), {}, stamp, generation});
    return *m_known;
}

// The generation is peeked before and after the stamp, so a writer that replaced the generation
// and the file in between is caught by one of the two checks.
bool JSONCardStore::changedElsewhere()
{
    std::lock_guard guard(m_mutex);
    const QString lockPath = lockFilePath();
    const std::optional<DeckGeneration> before = DeckLock::peekGeneration(lockPath);
    const bool proven = m_known && m_known->provenBy(before, DeckFileOnDisk::stamp(m_filePath)) &&
                        DeckLock::peekGeneration(lockPath) == before;
    return !proven;
}

DeckFile JSONCardStore::deckForReading()
{
    // No lock: a rename is atomic, and writers replace the generation before the deck.
    // So when the generation is the known one before and after the file's stamp was
    // taken and the stamp is the known one, no writer of ours replaced the file since.
    const QString lockPath = lockFilePath();
    const std::optional<DeckGeneration> before = DeckLock::peekGeneration(lockPath);
    if (m_known && m_known->provenBy(before, DeckFileOnDisk::stamp(m_filePath)) &&
        DeckLock::peekGeneration(lockPath) == before) {
        return m_known->deck;
    }
    // The same reasoning pairs what is read now with the generation: only when the
    // generation did not change while the file was read.
    const DeckFile deck = readFile(before).deck;
    // The deck is still returned, but with its generation cleared it is never proven, so the next
    // operation reads the file again.
    if (DeckLock::peekGeneration(lockPath) != before) {
        m_known->generation.reset();
    }
    return deck;
}

// Called only inside change: with the lock held, one comparison of generation and stamp is enough.
// On an unlocked first attempt, `generation` is the default value that change passes when no lock
// file exists.
const JSONCardStore::KnownDeck& JSONCardStore::deckForChange(const std::optional<DeckGeneration>& generation)
{
    if (m_known && m_known->provenBy(generation, DeckFileOnDisk::stamp(m_filePath))) {
        return *m_known;
    }
    return readFile(generation);
}

template <typename Edit> auto JSONCardStore::change(Edit edit)
{
    std::lock_guard guard(m_mutex);
    // Nothing is created before there is something to write: when there is no lock
    // file yet, the deck is read and changed without the lock, and the lock file is
    // created for the write, which then makes sure that nobody wrote in between.
    for (bool firstAttempt = true;; firstAttempt = false) {
        // The first attempt takes the lock only if its file already exists; a retry always takes
        // it, creating the file if needed.
        std::optional<DeckLock> lock =
            firstAttempt ? DeckLock::ifPresent(lockFilePath(), lockPatience)
                         : std::optional<DeckLock>(std::in_place, lockFilePath(), lockPatience);
        // With no lock file, a default-constructed generation stands for "no lock file", so a deck
        // read in that state is reused only while that is still the case.
        const std::optional<DeckGeneration> generation =
            lock ? lock->generation() : std::optional<DeckGeneration>(DeckGeneration{});
        const KnownDeck& known = deckForChange(generation);
        const DeckFileStamp readStamp = known.stamp;
        // The edit works on this copy, so a throwing edit leaves m_known as it was, and nothing is
        // written or created.
        DeckFile deck = known.deck; // shares the known deck's lists until the edit changes them
        bool write = true;
        auto result = edit(deck, write);
        // The edit cleared `write`: the result is returned without creating the folder, taking the
        // lock or writing.
        if (!write) {
            return result;
        }
        if (!lock) {
            DeckFileOnDisk::createFolder(QFileInfo(m_filePath).absolutePath());
            lock.emplace(lockFilePath(), lockPatience);
            // A lock file that holds a generation now was written to meanwhile.
            if (lock->generation() || DeckFileOnDisk::stamp(m_filePath) != readStamp) {
                continue; // another writer came first: read its deck and change that
            }
        }
        commit(*lock, std::move(deck));
        return result;
    }
}

// Needs m_known, which deckForChange always sets earlier in the same change; it supplies the
// previous deck and its text.
void JSONCardStore::commit(DeckLock& lock, DeckFile deck)
{
    // The text first (it also settles the deck as the file will say it), then a new
    // generation, then the deck: a reader that sees the new file also sees that the
    // generation changed.
    DeckFileText text = DeckFileText::write(deck, m_known->deck, m_known->text, std::move(m_spareText));
    const DeckGeneration generation = DeckGeneration::fresh();
    lock.setGeneration(generation);
    DeckFileStamp stamp;
    try {
        stamp = DeckFileOnDisk::writeAtomically(m_filePath, text.bytes());
    } catch (...) {
        // The new buffer is kept for the next attempt. The lock already holds the fresh
        // generation, so the known deck is no longer proven and the next operation reads the file
        // again.
        m_spareText = text.takeBytes();
        throw;
    }
    // The previous text's buffer becomes the spare for the next commit, so two buffers alternate
    // between writes.
    m_spareText = m_known->text.takeBytes();
    *m_known = KnownDeck{std::move(deck), std::move(text), stamp, generation};
}

// Linear search; the first card with this identity is returned by reference into the edited copy.
Card& JSONCardStore::cardWithID(DeckFile& deck, const QUuid& id)
{
    const auto found =
        std::find_if(deck.cards.begin(), deck.cards.end(), [&id](const Card& card) { return card.id == id; });
    if (found == deck.cards.end()) {
        throw CardStoreError(CardStoreError::Kind::cardNotFound);
    }
    return *found;
}

// cardNotFound is thrown inside the edit, so nothing is written; on success a copy of the card as
// changed is returned.
template <typename Mutation> Card JSONCardStore::changeCard(const QUuid& id, Mutation mutate)
{
    return change([&](DeckFile& deck, bool&) {
        Card& card = cardWithID(deck, id);
        mutate(card, deck);
        return card;
    });
}

QList<Card> JSONCardStore::allCards()
{
    std::lock_guard guard(m_mutex);
    // Newest created first; cards created at the same instant keep their stored order.
    return stableSortedByInstant(deckForReading().cards, &Card::createdAt, true);
}

QList<ActivityEvent> JSONCardStore::activityEvents()
{
    std::lock_guard guard(m_mutex);
    // Oldest event first, equal instants in stored order.
    return stableSortedByInstant(deckForReading().activity, &ActivityEvent::occurredAt, false);
}

// Both texts are trimmed and checked before the file is read, so an empty term throws without
// touching the disk.
SaveOutcome JSONCardStore::upsert(const QString& english, const QString& russian, const QDateTime& now)
{
    const QString trimmedEnglish = english.trimmed();
    const QString trimmedRussian = russian.trimmed();
    if (trimmedEnglish.isEmpty()) {
        throw CardStoreError(CardStoreError::Kind::missingEnglish);
    }
    if (trimmedRussian.isEmpty()) {
        throw CardStoreError(CardStoreError::Kind::missingTranslation);
    }

    const QString key = TextFolding::fold(trimmedEnglish);
    return change([&](DeckFile& deck, bool&) {
        // Searching through a const reference leaves the shared list alone when no card matches.
        const QList<Card>& stored = deck.cards;
        const auto found = std::find_if(stored.begin(), stored.end(),
                                        [&key](const Card& card) { return matches(card, key); });
        if (found != stored.end()) {
            // The most recently entered form of the English text wins, letter case included.
            Card& card = deck.cards[found - stored.begin()];
            card.english = trimmedEnglish;
            card.russian = trimmedRussian;
            card.updatedAt = now;
            return SaveOutcome::updated(card);
        }
        // Only a new card logs a saved event; overwriting a match logs nothing.
        const Card card = Card::fresh(trimmedEnglish, trimmedRussian, now);
        deck.cards.append(card);
        deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, now));
        return SaveOutcome::created(card);
    });
}

Card JSONCardStore::updateTranslation(const QUuid& id, const QString& russian, const QDateTime& now)
{
    const QString trimmedRussian = russian.trimmed();
    if (trimmedRussian.isEmpty()) {
        throw CardStoreError(CardStoreError::Kind::missingTranslation);
    }
    return changeCard(id, [&](Card& card, DeckFile&) {
        card.russian = trimmedRussian;
        card.updatedAt = now;
    });
}

Card JSONCardStore::review(const QUuid& id, ReviewRating rating, const QDateTime& now)
{
    const QTimeZone zone = timeZone();
    return changeCard(id, [&](Card& card, DeckFile& deck) {
        // The scheduler returns the whole rescheduled card, which replaces the stored one, and
        // each review logs a reviewed event.
        card = ReviewScheduler::schedule(card, rating, now, zone);
        deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::reviewed, now));
    });
}

Card JSONCardStore::recordProductiveRecall(const QUuid& id, bool correct, bool usedHint,
                                           std::optional<qint64> elapsedMilliseconds, const QDateTime& now)
{
    const QTimeZone zone = timeZone();
    return changeCard(id, [&](Card& card, DeckFile&) {
        // Every attempt is counted, wrong or hinted ones included; only a correct unhinted one
        // goes further.
        card.productiveAttempts = saturatingIncrement(card.productiveAttempts);
        card.lastProductiveAt = now;
        card.updatedAt = now;
        if (!correct || usedHint) {
            return;
        }
        card.productiveCorrect = saturatingIncrement(card.productiveCorrect);
        const QString day = CalendarDay::dayKey(now, zone);
        if (!card.productivePracticeDays.contains(day)) {
            card.productivePracticeDays.append(day);
            // Day keys stay unique and sorted; a second success on the same day adds nothing.
            card.productivePracticeDays.sort();
        }
        if (!elapsedMilliseconds) {
            return; // not measured: the best time stays as it was
        }
        // A negative time counts as 0: with a best of 1200, an elapsed time of 900 becomes the
        // best, and -5 gives 0.
        const qint64 elapsed = std::max<qint64>(*elapsedMilliseconds, 0);
        if (!card.bestRecallMilliseconds || *card.bestRecallMilliseconds > elapsed) {
            card.bestRecallMilliseconds = elapsed;
        }
    });
}

Card JSONCardStore::recordContextUse(const QUuid& id, const QDateTime& now)
{
    return changeCard(id, [&](Card& card, DeckFile&) {
        card.contextUses = saturatingIncrement(card.contextUses);
        card.lastProductiveAt = now;
        card.updatedAt = now;
    });
}

void JSONCardStore::deleteCard(const QUuid& id)
{
    deleteCards({id});
}

DeletionSnapshot JSONCardStore::deleteCards(const QSet<QUuid>& ids)
{
    // An empty set returns an empty snapshot without reading or writing the file.
    if (ids.isEmpty()) {
        return {};
    }
    return change([&](DeckFile& deck, bool&) {
        DeletionSnapshot snapshot;
        for (const Card& card : std::as_const(deck.cards)) {
            if (ids.contains(card.id)) {
                snapshot.cards.append(card);
            }
        }
        // Any identity with no card throws, so nothing is deleted unless every card is found.
        if (snapshot.cards.size() < ids.size()) {
            throw CardStoreError(CardStoreError::Kind::cardNotFound);
        }
        for (const ActivityEvent& event : std::as_const(deck.activity)) {
            if (ids.contains(event.cardID)) {
                snapshot.activity.append(event);
            }
        }
        deck.cards.removeIf([&ids](const Card& card) { return ids.contains(card.id); });
        deck.activity.removeIf([&ids](const ActivityEvent& event) { return ids.contains(event.cardID); });
        return snapshot;
    });
}

DeletionSnapshot JSONCardStore::deleteDeck(const QString& deckID)
{
    const QString trimmedID = deckID.trimmed();
    if (trimmedID.isEmpty()) {
        throw RecommendedDeckImportError(RecommendedDeckImportError::Kind::invalidDeckID);
    }
    return change([&](DeckFile& deck, bool& write) {
        DeletionSnapshot snapshot;
        snapshot.deckID = trimmedID;
        QSet<QUuid> deckOnly;
        for (const Card& card : std::as_const(deck.cards)) {
            if (!card.deckIDs.contains(trimmedID)) {
                continue;
            }
            // A card only in this deck is deleted with its activity; a card also in other decks
            // stays, and its copy from before the deck id is removed goes to replacedCards.
            if (card.deckIDs.size() == 1) {
                snapshot.cards.append(card);
                deckOnly.insert(card.id);
            } else {
                snapshot.replacedCards.append(card);
            }
        }
        // Nothing belongs to the deck: nothing is written and no lock file is created.
        if (snapshot.affectedCount() == 0) {
            write = false;
            return snapshot;
        }
        for (const ActivityEvent& event : std::as_const(deck.activity)) {
            if (deckOnly.contains(event.cardID)) {
                snapshot.activity.append(event);
            }
        }
        deck.cards.removeIf([&deckOnly](const Card& card) { return deckOnly.contains(card.id); });
        // The time is taken here, not from the caller, and one instant is used for every card that
        // loses the deck.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (Card& card : deck.cards) {
            if (card.deckIDs.removeAll(trimmedID) > 0) {
                card.updatedAt = now;
            }
        }
        deck.activity.removeIf(
            [&deckOnly](const ActivityEvent& event) { return deckOnly.contains(event.cardID); });
        return snapshot;
    });
}

void JSONCardStore::restore(const DeletionSnapshot& snapshot)
{
    // An empty snapshot returns before the file is read.
    if (snapshot.cards.isEmpty() && snapshot.replacedCards.isEmpty()) {
        return;
    }
    // Restored cards and events go to the end of their lists.
    const QList<Card> restored = snapshot.cards + snapshot.replacedCards;
    QSet<QUuid> cardIDs;
    for (const Card& card : restored) {
        cardIDs.insert(card.id);
    }
    QSet<QUuid> eventIDs;
    for (const ActivityEvent& event : snapshot.activity) {
        eventIDs.insert(event.id);
    }
    change([&](DeckFile& deck, bool&) {
        // Current versions of restored cards are replaced, so changes made since the deletion are
        // lost.
        deck.cards.removeIf([&cardIDs](const Card& card) { return cardIDs.contains(card.id); });
        deck.cards.append(restored);
        deck.activity.removeIf(
            [&eventIDs](const ActivityEvent& event) { return eventIDs.contains(event.id); });
        deck.activity.append(snapshot.activity);
        return true;
    });
}

RecommendedDeckImportOutcome
JSONCardStore::importRecommendedDeck(const QList<RecommendedVocabularyEntry>& entries, const QString& deckID,
                                     const QDateTime& now)
{
    const QString trimmedID = deckID.trimmed();
    if (trimmedID.isEmpty()) {
        throw RecommendedDeckImportError(RecommendedDeckImportError::Kind::invalidDeckID);
    }
    const auto invalidEntries = [] {
        return RecommendedDeckImportError(RecommendedDeckImportError::Kind::invalidEntries);
    };
    // Offline shelf topics allow up to 5,000 entries and other topics up to 100; an empty list is
    // always rejected.
    const qsizetype largest =
        OfflineDeckShelf::isOfflineTopic(trimmedID) ? largestOfflineImport : largestImport;
    if (entries.isEmpty() || entries.size() > largest) {
        throw invalidEntries();
    }
    QList<RecommendedVocabularyEntry> normalized;
    QSet<QString> seenKeys;
    for (const RecommendedVocabularyEntry& entry : entries) {
        // simplified() trims and collapses inner whitespace, so entries differing only in spacing
        // count as duplicates.
        RecommendedVocabularyEntry clean{entry.english.simplified(), entry.russian.simplified()};
        if (clean.english.isEmpty() || clean.russian.isEmpty() ||
            !RussianText::containsRussianLetter(clean.russian)) {
            throw invalidEntries();
        }
        const QString key = TextFolding::fold(clean.english);
        // Every entry is checked before the deck is read, so one bad or duplicate entry rejects
        // the whole import.
        if (seenKeys.contains(key)) {
            throw invalidEntries();
        }
        seenKeys.insert(key);
        normalized.append(std::move(clean));
    }

    return change([&](DeckFile& deck, bool&) {
        QList<Card>& cards = deck.cards;
        // The first stored card for each folded English text, including cards this
        // import creates.
        QHash<QString, qsizetype> firstMatch;
        // Only the first card with a folded text is recorded, so with duplicates already stored a
        // linked entry always goes to the earliest one.
        for (qsizetype index = 0; index < cards.size(); ++index) {
            const QString key = TextFolding::fold(std::as_const(cards)[index].english);
            if (!firstMatch.contains(key)) {
                firstMatch.insert(key, index);
            }
        }

        RecommendedDeckImportOutcome outcome;
        for (const RecommendedVocabularyEntry& entry : std::as_const(normalized)) {
            const QString key = TextFolding::fold(entry.english);
            const auto found = firstMatch.constFind(key);
            if (found == firstMatch.cend()) {
                const Card card = Card::fresh(entry.english, entry.russian, now, {trimmedID});
                firstMatch.insert(key, cards.size());
                cards.append(card);
                deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, now));
                ++outcome.created;
                continue;
            }
            // An existing card keeps its own translation; only its deck membership may change.
            Card& card = cards[*found];
            if (card.deckIDs.contains(trimmedID)) {
                ++outcome.unchanged;
            } else {
                card.deckIDs.append(trimmedID);
                card.updatedAt = now;
                ++outcome.linked;
            }
        }
        return outcome;
    });
}

bool JSONCardStore::replaceDeck(const QList<Card>& cards, const QList<ActivityEvent>& activity,
                                bool onlyWhenEmpty)
{
    return change([&](DeckFile& deck, bool& write) {
        // Only cards count as "empty": a deck with activity but no cards is still replaced.
        if (onlyWhenEmpty && !deck.cards.isEmpty()) {
            write = false;
            return false;
        }
        deck.cards = cards;
        deck.activity = activity;
        return true;
    });
}
