// The answer file the Codex tool writes for an AI translation.
#include "FuzzInput.h"
#include "codex/CodexTranslationError.h"
#include "codex/CodexTranslationService.h"
#include "translation/TranslationError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(FuzzInput::bytes(data, size)); // as the runner reads it
    try {
        FuzzInput::require(FuzzInput::isTrimmedText(CodexTranslationService::translationFromAnswer(answer)));
    } catch (const CodexTranslationError& error) {
        FuzzInput::require(error.kind() == CodexTranslationError::Kind::invalidOutput);
    } catch (const TranslationError& error) {
        FuzzInput::require(error.kind() == TranslationError::Kind::emptyTranslation);
    }
    return 0;
}
