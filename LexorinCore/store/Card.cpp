/*
 * Makes a new card that is due at once: createdAt, updatedAt and nextReviewAt all take the same
 * instant.
 */
#include "Card.h"

#include <utility>

Card Card::fresh(QString english, QString russian, const QDateTime& now, QStringList deckIDs)
{
    Card card;
    card.id = QUuid::createUuid();
    card.english = std::move(english);
    card.russian = std::move(russian);
    card.createdAt = now;
    card.updatedAt = now;
    card.nextReviewAt = now;
    card.deckIDs = std::move(deckIDs);
    return card;
}
