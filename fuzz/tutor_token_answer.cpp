// The body of a successful answer of the backend's tutor-token request.
#include "FuzzInput.h"
#include "backend/TutorSessionError.h"
#include "backend/TutorSessionService.h"
#include "tutor/VoiceAgentProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const QString token = TutorSessionService::tokenFromAnswer(FuzzInput::bytes(data, size));
        FuzzInput::require(!token.trimmed().isEmpty()); // handed on as received
        // ... and only when it is a conversation address
        FuzzInput::require(VoiceAgentProtocol::isConversationUrl(QUrl(token.trimmed(), QUrl::StrictMode)));
    } catch (const TutorSessionError& error) {
        FuzzInput::require(error.kind() == TutorSessionError::Kind::missingToken ||
                           error.kind() == TutorSessionError::Kind::invalidResponse);
    }
    return 0;
}
