// The body of a successful answer of the local translation server.
#include "FuzzInput.h"
#include "translation/LocalTranslationError.h"
#include "translation/LocalTranslationService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        FuzzInput::require(FuzzInput::isTrimmedText(
            LocalTranslationService::translationFromAnswer(FuzzInput::bytes(data, size))));
    } catch (const LocalTranslationError& error) {
        FuzzInput::require(error.kind() == LocalTranslationError::Kind::invalidResponse);
    }
    return 0;
}
