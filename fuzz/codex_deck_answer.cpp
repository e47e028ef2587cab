// The answer file the Codex tool writes for a topic deck. The input's first line is
// the requested word count (50 when it is not one from 50 to 100), the rest the answer.
#include "FuzzInput.h"
#include "codex/CodexRecommendedDeckService.h"
#include "codex/RecommendedDeckGenerationError.h"
#include "common/TextFolding.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput::Split input = FuzzInput::split(FuzzInput::bytes(data, size));
    bool isNumber = false;
    qint64 count = input.firstLine.trimmed().toLongLong(&isNumber);
    if (!isNumber || count < CodexRecommendedDeckService::smallestDeck ||
        count > CodexRecommendedDeckService::largestDeck) {
        count = CodexRecommendedDeckService::smallestDeck;
    }
    try {
        const QList<RecommendedVocabularyEntry> entries =
            CodexRecommendedDeckService::entriesFromAnswer(QString::fromUtf8(input.rest), count);
        FuzzInput::require(entries.size() == count);
        QSet<QString> english;
        for (const RecommendedVocabularyEntry& entry : entries) {
            FuzzInput::require(entry.english == entry.english.simplified() && !entry.english.isEmpty());
            FuzzInput::require(entry.russian == entry.russian.simplified() && !entry.russian.isEmpty());
            english.insert(TextFolding::fold(entry.english));
        }
        FuzzInput::require(english.size() == count);
    } catch (const RecommendedDeckGenerationError& error) {
        FuzzInput::require(error.kind() == RecommendedDeckGenerationError::Kind::invalidOutput);
    }
    return 0;
}
