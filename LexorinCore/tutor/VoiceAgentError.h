#pragma once

#include "common/LexorinError.h"

// Failures of a conversation with the voice-agent service, each with the Russian text the
// tutor screen shows.
class VoiceAgentError : public LexorinError {
public:
    enum class Kind {
        invalidAddress,   // the conversation address is not a wss:// (or loopback ws://) URL
        connectionFailed, // the socket could not be opened
        noAnswer,         // opened, but the service never sent its conversation metadata
        unsupportedAudio, // the service chose an audio format other than raw PCM
        invalidMessage,   // a message that is not the protocol's JSON
        serviceError,     // the service sent an error event (`detail`: its own message)
        connectionLost,   // the socket closed abnormally (`code`: the close code)
        notConnected,     // an operation on a conversation that is not open
        microphoneFailed, // the microphone could not be opened
    };

    explicit VoiceAgentError(Kind kind, QString detail = {}, int code = 0);

    Kind kind() const noexcept { return m_kind; }
    const QString& detail() const noexcept { return m_detail; }
    int code() const noexcept { return m_code; }

private:
    Kind m_kind;
    QString m_detail;
    int m_code;
};
