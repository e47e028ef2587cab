// The body of a successful answer of the MyMemory service.
#include "FuzzInput.h"
#include "translation/MyMemoryTranslationService.h"
#include "translation/TranslationError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Any body must give a trimmed, non-empty translation or throw a TranslationError; any other
    // exception escapes and ends the run.
    try {
        FuzzInput::require(FuzzInput::isTrimmedText(
            MyMemoryTranslationService::translationFromAnswer(FuzzInput::bytes(data, size))));
    } catch (const TranslationError& error) {
        // Only these three kinds may come from a body; any other kind aborts the run as a finding.
        FuzzInput::require(error.kind() == TranslationError::Kind::invalidResponse ||
                           error.kind() == TranslationError::Kind::serviceRejected ||
                           error.kind() == TranslationError::Kind::emptyTranslation);
    }
    return 0;
}
