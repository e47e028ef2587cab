#include "JSONCardStore.h"

#include "CardStoreError.h"
#include "DeckLock.h"
#include "RecommendedDeckImportError.h"
#include "common/AtomicFile.h"
#include "common/CalendarDay.h"
#include "common/RussianText.h"
#include "common/Saturating.h"
#include "common/TextFolding.h"
#include "learning/ReviewScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <simdjson.h>


#include <algorithm>
#include <filesystem>

namespace {

const QString dataDirectoryVariable = QStringLiteral("LEXORIN_DATA_DIRECTORY");
const QString deckFileName = QStringLiteral("cards.json");
constexpr std::chrono::seconds lockPatience(10);
constexpr qsizetype largestImport = 100;

QString folderOf(const QString& filePath)
{
    return QFileInfo(filePath).absolutePath();
}

void createFolder(const QString& folder)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
    if (error) {
        throw FileSystemError(QStringLiteral("Не удалось создать папку локальной колоды: %1")
                                  .arg(QString::fromLocal8Bit(error.message())));
    }
}

// The deck lock's file, in the deck's folder, which is created first if need be.
QString lockFileBeside(const QString& deckPath)
{
    createFolder(folderOf(deckPath));
    return deckPath + QStringLiteral(".lock");
}

bool matches(const Card& card, const QString& foldedEnglish)
{
    return TextFolding::fold(card.english) == foldedEnglish;
}

// The items ordered by an instant, equal instants in their stored order. Sorting
// (instant, position) pairs and moving each item once is far cheaper on a large deck
// than sorting the records themselves.
template <typename T> QList<T> stableSortedByInstant(QList<T> items, QDateTime T::*instant, bool newestFirst)
{
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(static_cast<std::size_t>(items.size()));
    for (qsizetype index = 0; index < items.size(); ++index) {
        const qint64 milliseconds = (items[index].*instant).toMSecsSinceEpoch();
        order.emplace_back(newestFirst ? -milliseconds : milliseconds, index);
    }
    // Positions are distinct, so sorting the pairs keeps equal instants in stored order.
    std::sort(order.begin(), order.end());
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto& entry : order) {
        sorted.append(std::move(items[entry.second]));
    }
    return sorted;
}

} // namespace

// One change of the deck: holds the store's mutex and the deck lock for its whole
// read-modify-write, so neither another thread nor another process can slip a
// write in between.
class JSONCardStore::Change {
public:
    explicit Change(JSONCardStore& store)
        : m_store(store), m_guard(store.m_mutex), m_deckLock(lockFileBeside(store.m_filePath), lockPatience)
    {
        deck = store.readDeck();
    }

    void commit() { m_store.writeDeck(deck); }

    DeckFile deck;

private:
    JSONCardStore& m_store;
    std::lock_guard<std::mutex> m_guard;
    DeckLock m_deckLock;
};

JSONCardStore::JSONCardStore(QString filePath, std::optional<QTimeZone> timeZone)
    : m_filePath(std::move(filePath)), m_timeZone(std::move(timeZone))
{
}

QString JSONCardStore::defaultFilePath(const QProcessEnvironment& environment)
{
    const QString configured = environment.value(dataDirectoryVariable).trimmed();
    if (!configured.isEmpty()) {
        return QDir::cleanPath(QDir::current().absoluteFilePath(configured) + QLatin1Char('/') +
                               deckFileName);
    }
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

DeckFile JSONCardStore::readDeck()
{
    QFile file(m_filePath);
    if (!file.exists()) {
        return DeckFile{};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw CardStoreError(CardStoreError::Kind::unreadableData);
    }
    // Spare capacity lets the parser read the buffer in place instead of copying it.
    const qint64 size = file.size();
    const qsizetype needed = size + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
    if (m_readBuffer.capacity() < needed) {
        m_readBuffer.reserve(needed + needed / 8); // the deck grows a little with most changes
    }
    m_readBuffer.resize(size);
    if (file.read(m_readBuffer.data(), size) != size) {
        throw CardStoreError(CardStoreError::Kind::unreadableData);
    }
    std::optional<DeckFile> deck = decodeDeckFile(m_readBuffer);
    if (!deck) {
        throw CardStoreError(CardStoreError::Kind::unreadableData);
    }
    return std::move(*deck);
}

void JSONCardStore::writeDeck(const DeckFile& deck)
{
    m_writeBuffer = encodeDeckFile(deck, std::move(m_writeBuffer));
    AtomicFile::write(m_filePath, m_writeBuffer, QStringLiteral("Не удалось сохранить локальную колоду"));
}

Card& JSONCardStore::cardWithID(DeckFile& deck, const QUuid& id)
{
    const auto found =
        std::find_if(deck.cards.begin(), deck.cards.end(), [&id](const Card& card) { return card.id == id; });
    if (found == deck.cards.end()) {
        throw CardStoreError(CardStoreError::Kind::cardNotFound);
    }
    return *found;
}

template <typename Mutation> Card JSONCardStore::changeCard(const QUuid& id, Mutation mutate)
{
    Change change(*this);
    Card& card = cardWithID(change.deck, id);
    mutate(card, change.deck);
    const Card stored = card;
    change.commit();
    return stored;
}

QList<Card> JSONCardStore::allCards()
{
    std::lock_guard guard(m_mutex);
    return stableSortedByInstant(readDeck().cards, &Card::createdAt, true);
}

QList<ActivityEvent> JSONCardStore::activityEvents()
{
    std::lock_guard guard(m_mutex);
    return stableSortedByInstant(readDeck().activity, &ActivityEvent::occurredAt, false);
}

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

    Change change(*this);
    QList<Card>& cards = change.deck.cards;
    const QString key = TextFolding::fold(trimmedEnglish);
    const auto found =
        std::find_if(cards.begin(), cards.end(), [&key](const Card& card) { return matches(card, key); });
    if (found != cards.end()) {
        // The most recently entered form of the English text wins, letter case included.
        found->english = trimmedEnglish;
        found->russian = trimmedRussian;
        found->updatedAt = now;
        const Card stored = *found;
        change.commit();
        return SaveOutcome::updated(stored);
    }
    const Card card = Card::fresh(trimmedEnglish, trimmedRussian, now);
    cards.append(card);
    change.deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, now));
    change.commit();
    return SaveOutcome::created(card);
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
        card = ReviewScheduler::schedule(card, rating, now, zone);
        deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::reviewed, now));
    });
}

Card JSONCardStore::recordProductiveRecall(const QUuid& id, bool correct, bool usedHint,
                                           std::optional<qint64> elapsedMilliseconds, const QDateTime& now)
{
    const QTimeZone zone = timeZone();
    return changeCard(id, [&](Card& card, DeckFile&) {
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
            card.productivePracticeDays.sort();
        }
        if (!elapsedMilliseconds) {
            return; // not measured: the best time stays as it was
        }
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
    if (ids.isEmpty()) {
        return {};
    }
    Change change(*this);
    DeletionSnapshot snapshot;
    for (const Card& card : std::as_const(change.deck.cards)) {
        if (ids.contains(card.id)) {
            snapshot.cards.append(card);
        }
    }
    if (snapshot.cards.size() < ids.size()) {
        throw CardStoreError(CardStoreError::Kind::cardNotFound);
    }
    for (const ActivityEvent& event : std::as_const(change.deck.activity)) {
        if (ids.contains(event.cardID)) {
            snapshot.activity.append(event);
        }
    }
    change.deck.cards.removeIf([&ids](const Card& card) { return ids.contains(card.id); });
    change.deck.activity.removeIf([&ids](const ActivityEvent& event) { return ids.contains(event.cardID); });
    change.commit();
    return snapshot;
}

DeletionSnapshot JSONCardStore::deleteDeck(const QString& deckID)
{
    const QString trimmedID = deckID.trimmed();
    if (trimmedID.isEmpty()) {
        throw RecommendedDeckImportError(RecommendedDeckImportError::Kind::invalidDeckID);
    }
    Change change(*this);
    DeletionSnapshot snapshot;
    snapshot.deckID = trimmedID;
    QSet<QUuid> deckOnly;
    for (const Card& card : std::as_const(change.deck.cards)) {
        if (!card.deckIDs.contains(trimmedID)) {
            continue;
        }
        if (card.deckIDs.size() == 1) {
            snapshot.cards.append(card);
            deckOnly.insert(card.id);
        } else {
            snapshot.replacedCards.append(card);
        }
    }
    if (snapshot.affectedCount() == 0) {
        return snapshot;
    }
    for (const ActivityEvent& event : std::as_const(change.deck.activity)) {
        if (deckOnly.contains(event.cardID)) {
            snapshot.activity.append(event);
        }
    }
    change.deck.cards.removeIf([&deckOnly](const Card& card) { return deckOnly.contains(card.id); });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (Card& card : change.deck.cards) {
        if (card.deckIDs.removeAll(trimmedID) > 0) {
            card.updatedAt = now;
        }
    }
    change.deck.activity.removeIf(
        [&deckOnly](const ActivityEvent& event) { return deckOnly.contains(event.cardID); });
    change.commit();
    return snapshot;
}

void JSONCardStore::restore(const DeletionSnapshot& snapshot)
{
    if (snapshot.cards.isEmpty() && snapshot.replacedCards.isEmpty()) {
        return;
    }
    const QList<Card> restored = snapshot.cards + snapshot.replacedCards;
    QSet<QUuid> cardIDs;
    for (const Card& card : restored) {
        cardIDs.insert(card.id);
    }
    QSet<QUuid> eventIDs;
    for (const ActivityEvent& event : snapshot.activity) {
        eventIDs.insert(event.id);
    }

    Change change(*this);
    change.deck.cards.removeIf([&cardIDs](const Card& card) { return cardIDs.contains(card.id); });
    change.deck.cards.append(restored);
    change.deck.activity.removeIf(
        [&eventIDs](const ActivityEvent& event) { return eventIDs.contains(event.id); });
    change.deck.activity.append(snapshot.activity);
    change.commit();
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
    if (entries.isEmpty() || entries.size() > largestImport) {
        throw invalidEntries();
    }
    QList<RecommendedVocabularyEntry> normalized;
    QSet<QString> seenKeys;
    for (const RecommendedVocabularyEntry& entry : entries) {
        RecommendedVocabularyEntry clean{entry.english.simplified(), entry.russian.simplified()};
        if (clean.english.isEmpty() || clean.russian.isEmpty() ||
            !RussianText::containsRussianLetter(clean.russian)) {
            throw invalidEntries();
        }
        const QString key = TextFolding::fold(clean.english);
        if (seenKeys.contains(key)) {
            throw invalidEntries();
        }
        seenKeys.insert(key);
        normalized.append(std::move(clean));
    }

    Change change(*this);
    QList<Card>& cards = change.deck.cards;
    // The first stored card for each folded English text, including cards this
    // import creates.
    QHash<QString, qsizetype> firstMatch;
    for (qsizetype index = 0; index < cards.size(); ++index) {
        const QString key = TextFolding::fold(cards[index].english);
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
            change.deck.activity.append(ActivityEvent::make(card.id, ActivityEvent::Kind::saved, now));
            ++outcome.created;
            continue;
        }
        Card& card = cards[*found];
        if (card.deckIDs.contains(trimmedID)) {
            ++outcome.unchanged;
        } else {
            card.deckIDs.append(trimmedID);
            card.updatedAt = now;
            ++outcome.linked;
        }
    }
    change.commit();
    return outcome;
}
