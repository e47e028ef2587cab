// The body of a successful answer of the backend's tutor-token request.
#include "FuzzInput.h"
#include "backend/TutorSessionError.h"
#include "backend/TutorSessionService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const QString token = TutorSessionService::tokenFromAnswer(FuzzInput::bytes(data, size));
        FuzzInput::require(!token.trimmed().isEmpty()); // handed on as received
    } catch (const TutorSessionError& error) {
        FuzzInput::require(error.kind() == TutorSessionError::Kind::missingToken);
    }
    return 0;
}
