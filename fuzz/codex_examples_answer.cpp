// The answer file the Codex tool writes for three example sentences. The input's
// first line is the term (when it is one the service would send), the rest the answer.
#include "FuzzInput.h"
#include "codex/CodexExampleSentenceService.h"
#include "codex/ExampleSentenceError.h"
#include "common/TextFolding.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput::Split input = FuzzInput::split(FuzzInput::bytes(data, size));
    QString term = QString::fromUtf8(input.firstLine).trimmed();
    if (term.isEmpty() || term.toUtf8().size() > 500) {
        term = QStringLiteral("apple");
    }
    try {
        const QStringList sentences =
            CodexExampleSentenceService::sentencesFromAnswer(QString::fromUtf8(input.rest), term);
        FuzzInput::require(sentences.size() == 3);
        QSet<QString> distinct;
        for (const QString& sentence : sentences) {
            FuzzInput::require(FuzzInput::isTrimmedText(sentence));
            FuzzInput::require(TextFolding::fold(sentence).contains(TextFolding::fold(term)));
            distinct.insert(sentence.toLower());
        }
        FuzzInput::require(distinct.size() == 3);
    } catch (const ExampleSentenceError&) {
    }
    return 0;
}
