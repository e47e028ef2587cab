// The deck file reader, given any bytes as "cards.json".
#include "FuzzInput.h"
#include "store/DeckFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<DeckFile> deck = decodeDeckFile(FuzzInput::bytes(data, size));
    if (!deck) {
        return 0;
    }
    // A deck that was read is written back and read again with the same cards and log:
    // what the store reads, it never alters by rewriting it (any version is read, and
    // the current one is written).
    try {
        const std::optional<DeckFile> again = decodeDeckFile(encodeDeckFile(*deck));
        FuzzInput::require(again.has_value() && again->version == DeckFile::currentVersion &&
                           again->cards == deck->cards && again->activity == deck->activity);
    } catch (const DeckFileEncodingError&) {
        // an instant the stored form cannot hold: refused, never written
    }
    return 0;
}
