#pragma once

#include "ActivityEvent.h"
#include "Card.h"
#include "DeletionSnapshot.h"
#include "RecommendedDeckImportOutcome.h"
#include "RecommendedVocabularyEntry.h"
#include "SaveOutcome.h"
#include "learning/ReviewRating.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

// The deck as every other part of the product sees it. Each operation is one whole
// read-modify-write; failures are thrown (CardStoreError, RecommendedDeckImportError,
// FileSystemError) and leave the deck as it was.
class CardStoring {
public:
    virtual ~CardStoring() = default;

    // All cards, newest createdAt first (stable).
    virtual QList<Card> allCards() = 0;
    // The whole activity log, oldest occurredAt first (stable).
    virtual QList<ActivityEvent> activityEvents() = 0;

    // Creates a card (logging "saved") or overwrites the first card whose English
    // matches ignoring case and diacritics.
    virtual SaveOutcome upsert(const QString& english, const QString& russian, const QDateTime& now) = 0;
    virtual Card updateTranslation(const QUuid& id, const QString& russian, const QDateTime& now) = 0;
    virtual RecommendedDeckImportOutcome
    importRecommendedDeck(const QList<RecommendedVocabularyEntry>& entries, const QString& deckID,
                          const QDateTime& now) = 0;
    // Applies a review answer and logs "reviewed".
    virtual Card review(const QUuid& id, ReviewRating rating, const QDateTime& now) = 0;
    // Counts a productive recall attempt; a correct one without a hint also counts
    // the day and, when the time was measured, the best time (negative times as 0).
    virtual Card recordProductiveRecall(const QUuid& id, bool correct, bool usedHint,
                                        std::optional<qint64> elapsedMilliseconds, const QDateTime& now) = 0;
    virtual Card recordContextUse(const QUuid& id, const QDateTime& now) = 0;

    // Deletes one card and its events.
    virtual void deleteCard(const QUuid& id) = 0;
    // Deletes every card of the set and their events, or nothing if one is unknown.
    virtual DeletionSnapshot deleteCards(const QSet<QUuid>& ids) = 0;
    // Deletes the deck's own cards and unlinks the cards other decks share.
    virtual DeletionSnapshot deleteDeck(const QString& deckID) = 0;
    // Undoes a deletion; restoring twice equals restoring once.
    virtual void restore(const DeletionSnapshot& snapshot) = 0;
    // Puts `cards` and `activity` in place of the whole deck in one write (a deck restored
    // from a backup). With `onlyWhenEmpty`, a deck that holds a card is left as it is and
    // false comes back; the check and the write see the same deck.
    virtual bool replaceDeck(const QList<Card>& cards, const QList<ActivityEvent>& activity,
                             bool onlyWhenEmpty) = 0;

protected:
    CardStoring() = default;
    CardStoring(const CardStoring&) = default;
    CardStoring& operator=(const CardStoring&) = default;
};
