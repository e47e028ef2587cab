#pragma once

#include "ActivityEvent.h"
#include "Card.h"
#include "common/LexorinError.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <optional>

// The whole content of the deck file "cards.json": the cards in storage order and
// the activity log in append order.
struct DeckFile {
    static constexpr qint64 currentVersion = 4;

    qint64 version = currentVersion;
    QList<Card> cards;
    QList<ActivityEvent> activity;

    friend bool operator==(const DeckFile&, const DeckFile&) = default;
};

// Reading accepts the current form (an object with "version", "cards" and "activity")
// and the older form (a bare array of cards, whose log is rebuilt with one "saved"
// event per card). Anything malformed anywhere gives nothing: no partial result.
// Reading is fastest when the buffer has spare capacity for the parser's padding.
std::optional<DeckFile> decodeDeckFile(const QByteArray& bytes);
// Frees the buffers the calling thread keeps between reads (they are as large as the
// largest deck it read): for a server after reading a large upload, so one upload does
// not hold its size in memory for the life of the process.
void releaseDeckDecodingBuffers();
// The bytes the calling thread keeps for reading decks (parser and document capacity).
std::size_t deckDecodingBufferBytes();

// Indented UTF-8 JSON with sorted keys, version 4, optional card keys only when they
// carry information. Throws DeckFileEncodingError for an instant outside the years
// 0000 to 9999, which the stored form cannot hold. `storage` may lend the allocation
// of an earlier result.
QByteArray encodeDeckFile(const DeckFile& deck, QByteArray storage = {});

// JSON arrays of card and event objects in the deck-file form.
QByteArray encodeCards(const QList<Card>& cards);
QByteArray encodeActivity(const QList<ActivityEvent>& events);

// {"activity": [...], "cards": [...]} in the deck-file form, compact: the snapshot a
// backend keeps. Throws DeckFileEncodingError like encodeDeckFile.
QByteArray encodeSnapshot(const QList<Card>& cards, const QList<ActivityEvent>& activity);

// A snapshot read with the deck file's own record rules; nothing when a deck file with
// the same members would be refused.
std::optional<DeckFile> decodeSnapshot(const QByteArray& snapshot);

class DeckFileEncodingError : public LexorinError {
public:
    DeckFileEncodingError();
};
