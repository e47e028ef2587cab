// The deck file reader, given any bytes as "cards.json".
#include "FuzzInput.h"
#include "store/DeckFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<DeckFile> deck = decodeDeckFile(FuzzInput::bytes(data, size));
    if (!deck) {
        return 0;
    }
    // What the store reads it writes back readable, with every card's identity, texts
    // and decks and the whole log as they were; a second rewrite changes nothing (the
    // first may tidy what the format does not keep: a negative counter, an old version).
    try {
        const QByteArray written = encodeDeckFile(*deck);
        const std::optional<DeckFile> again = decodeDeckFile(written);
        FuzzInput::require(again.has_value() && again->version == DeckFile::currentVersion &&
                           again->activity == deck->activity && again->cards.size() == deck->cards.size());
        for (qsizetype index = 0; index < deck->cards.size(); ++index) {
            const Card& before = deck->cards[index];
            const Card& after = again->cards[index];
            FuzzInput::require(after.id == before.id && after.english == before.english &&
                               after.russian == before.russian && after.deckIDs == before.deckIDs);
        }
        FuzzInput::require(encodeDeckFile(*again) == written);
    } catch (const DeckFileEncodingError&) {
        // an instant the stored form cannot hold: refused, never written
    }
    return 0;
}
