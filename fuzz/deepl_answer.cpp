// The body of a DeepL answer: a translation, or a rejection's message.
#include "FuzzInput.h"
#include "translation/DeepLTranslationError.h"
#include "translation/DeepLTranslationService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = FuzzInput::bytes(data, size);
    try {
        FuzzInput::require(FuzzInput::isTrimmedText(DeepLTranslationService::translationFromAnswer(body)));
    } catch (const DeepLTranslationError& error) {
        FuzzInput::require(error.kind() == DeepLTranslationError::Kind::invalidResponse);
    }
    // Whatever the rejection says becomes part of a message; it never fails.
    const QString message = DeepLTranslationService::rejectionMessage(body);
    FuzzInput::require(!DeepLTranslationError::serviceRejected(456, message).description().isEmpty());
    return 0;
}
