// The topic-deck file that `lexorin-cli import-deck` reads.
#include "CommandLineTool.h"
#include "FuzzInput.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QList<RecommendedVocabularyEntry>> entries =
        CommandLineTool::readTopicDeck(FuzzInput::bytes(data, size));
    if (!entries) {
        return 0;
    }
    // What was read is what a file of these entries holds.
    QJsonArray array;
    for (const RecommendedVocabularyEntry& entry : *entries) {
        array.append(entry.toJson());
    }
    FuzzInput::require(RecommendedVocabularyEntry::listFromJson(array) == entries);
    return 0;
}
