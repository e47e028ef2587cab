#pragma once

#include "ActivityEvent.h"
#include "Card.h"

#include <QList>
#include <QString>

#include <optional>

// Everything one deletion changed, so that restoring it undoes the deletion.
struct DeletionSnapshot {
    QList<Card> cards;             // removed cards, as they were
    QList<ActivityEvent> activity; // events removed with them
    QList<Card> replacedCards;     // kept but changed cards, as they were before
    std::optional<QString> deckID; // the deleted deck, for a deck deletion

    qsizetype deletedCount() const { return cards.size(); }
    qsizetype affectedCount() const { return cards.size() + replacedCards.size(); }

    friend bool operator==(const DeletionSnapshot&, const DeletionSnapshot&) = default;
};
