#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The voice-agent service's conversation protocol over a WebSocket: JSON text messages.
// The client sends `conversation_initiation_client_data` first; the service answers with
// `conversation_initiation_metadata` (the audio formats), then streams events. Audio both
// ways is raw PCM, 16-bit little-endian mono, at the rates the metadata names.
namespace VoiceAgentProtocol {

// One message from the service, taken apart. Members a type does not carry stay empty.
struct ServerEvent {
    enum class Type {
        initiationMetadata,      // conversationId, inputSampleRate, outputSampleRate
        audio,                   // eventId, audio (PCM bytes)
        agentResponse,           // eventId (when given), text
        agentResponseCorrection, // eventId (when given), originalText, text (the corrected one)
        userTranscript,          // eventId (when given), text
        interruption,            // eventId
        ping,                    // eventId, pingMs
        error,                   // text (the service's message), errorCode
        ignored,                 // a type this client does not act on (vad_score, tentative text, ...)
    };

    Type type = Type::ignored;
    std::optional<qint64> eventId;
    QString text;
    QString originalText;
    QByteArray audio;
    int pingMs = 0;
    QString conversationId;
    int inputSampleRate = 16000;
    int outputSampleRate = 16000;
    QString errorCode;
    QString typeName; // as the service wrote it
};

// Takes one text message apart. Throws VoiceAgentError invalidMessage when it is not a JSON
// object with a "type", or a known type lacks what acting on it needs (an audio or ping event
// without its event id, audio that is not base64); unsupportedAudio when the metadata names
// a format other than "pcm_<rate>" (8000 to 48000 Hz).
ServerEvent parseServerMessage(const QByteArray& message);

// The sample rate of a format name such as "pcm_16000"; nothing for any other format.
std::optional<int> pcmSampleRate(const QString& format);

// The messages this client sends (compact JSON).
QByteArray initiationMessage();
QByteArray audioChunkMessage(const QByteArray& pcm);
QByteArray pongMessage(qint64 eventId);
QByteArray contextualUpdateMessage(const QString& text);
QByteArray userActivityMessage();

// Whether `url` may open a conversation: wss:// with a host, or ws:// to this machine only
// (a stand-in service in tests), never a bare host or another scheme.
bool isConversationUrl(const QUrl& url);

// The close the client ends a conversation with, and the code of a normal close.
inline constexpr quint16 normalCloseCode = 1000;
inline const QString endReason = QStringLiteral("User ended conversation");

} // namespace VoiceAgentProtocol
