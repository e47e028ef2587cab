#pragma once

#include "Card.h"

// What saving a term did: made a new card, or overwrote the matching one.
class SaveOutcome {
public:
    enum class Kind { created, updated };

    static SaveOutcome created(Card card) { return SaveOutcome(Kind::created, std::move(card)); }
    static SaveOutcome updated(Card card) { return SaveOutcome(Kind::updated, std::move(card)); }

    Kind kind() const { return m_kind; }
    const Card& card() const { return m_card; }

    friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;

private:
    SaveOutcome(Kind kind, Card card) : m_kind(kind), m_card(std::move(card)) {}

    Kind m_kind;
    Card m_card;
};
