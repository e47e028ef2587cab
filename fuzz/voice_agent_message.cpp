// One text message of the voice-agent service, taken apart and applied to the transcript
// and the audio queue as the tutor's client applies it.
#include "FuzzInput.h"
#include "tutor/AgentAudioQueue.h"
#include "tutor/VoiceAgentError.h"
#include "tutor/VoiceAgentProtocol.h"
#include "tutor/VoiceAgentTranscript.h"

#include <QSet>

using VoiceAgentProtocol::ServerEvent;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The transcript and the queue live across both rounds, so the second round sees what the
    // first left in them.
    VoiceAgentTranscript transcript;
    AgentAudioQueue queue;
    // The same message twice: a repeated event must still give distinct line identifiers.
    for (int round = 0; round < 2; ++round) {
        try {
            // Parsed anew from the same bytes each round; a throw skips that round's apply and
            // queue step.
            const ServerEvent event = VoiceAgentProtocol::parseServerMessage(FuzzInput::bytes(data, size));
            transcript.apply(event);
            switch (event.type) {
            case ServerEvent::Type::audio:
                // Audio must carry an event identifier to queue under and an even number of bytes.
                FuzzInput::require(event.eventId.has_value() && event.audio.size() % 2 == 0);
                queue.append(*event.eventId, event.audio);
                break;
            case ServerEvent::Type::interruption:
                queue.interrupt(*event.eventId);
                FuzzInput::require(queue.isEmpty());
                break;
            case ServerEvent::Type::ping:
                FuzzInput::require(event.eventId.has_value());
                break;
            case ServerEvent::Type::initiationMetadata:
                FuzzInput::require(event.inputSampleRate >= 8000 && event.outputSampleRate <= 48000);
                break;
            default:
                break;
            }
        } catch (const VoiceAgentError& error) {
            FuzzInput::require(error.kind() == VoiceAgentError::Kind::invalidMessage ||
                               error.kind() == VoiceAgentError::Kind::unsupportedAudio);
        }
    }
    // A repeated identifier would make this set smaller than the transcript's list, which the
    // check below catches.
    QSet<QString> ids;
    for (const VoiceAgentMessage& message : transcript.messages()) {
        FuzzInput::require(!message.text.trimmed().isEmpty());
        ids.insert(message.id);
    }
    FuzzInput::require(ids.size() == transcript.messages().size());
    // Drained in takes of an odd size, 4001 bytes, so every piece handed out must still have an
    // even length.
    while (!queue.isEmpty()) {
        FuzzInput::require(queue.take(4001).size() % 2 == 0);
    }
    return 0;
}
