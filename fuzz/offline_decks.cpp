// The offline deck shelf the application reads from share/lexorin at start.
#include "FuzzInput.h"
#include "offline/OfflineDeckShelf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<OfflineDeckShelf> shelf = OfflineDeckShelf::fromJson(FuzzInput::bytes(data, size));
    if (!shelf) {
        return 0;
    }
    // Every deck it lists can be read, and its new words are its terms, each once.
    for (const RecommendedDeckTopic& topic : shelf->topics()) {
        FuzzInput::require(OfflineDeckShelf::isOfflineTopic(topic.id) && shelf->topic(topic.id) == topic);
        const QList<OfflineDeckEntry> entries = shelf->entries(topic.id);
        FuzzInput::require(OfflineDeckShelf::newWords(entries, {}).size() <= entries.size());
        for (const OfflineDeckEntry& entry : entries) {
            FuzzInput::require(shelf->entryFor(entry.english).has_value());
        }
    }
    return 0;
}
