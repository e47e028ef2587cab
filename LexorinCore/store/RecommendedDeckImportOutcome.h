#pragma once

#include <QtGlobal>

// What importing a topic deck did to the stored cards.
struct RecommendedDeckImportOutcome {
    qint64 created = 0;   // new cards
    qint64 linked = 0;    // existing cards added to the deck
    qint64 unchanged = 0; // existing cards already in the deck

    qint64 total() const { return created + linked + unchanged; }

    friend bool operator==(const RecommendedDeckImportOutcome&,
                           const RecommendedDeckImportOutcome&) = default;
};
