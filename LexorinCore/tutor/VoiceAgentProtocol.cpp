/*
 * Parses the service's JSON text messages into ServerEvent values and builds the client's outgoing
 * messages. parseServerMessage checks the envelope, then reads the members of the object named
 * after the event type. Its helpers validate event ids and audio formats and throw
 * VoiceAgentError, and types it does not know come back as ignored. Each send builder serialises
 * one small object compactly, and isConversationUrl screens an address before any connection.
 */
#include "VoiceAgentProtocol.h"

#include "VoiceAgentError.h"
#include "common/UrlPath.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace VoiceAgentProtocol {

namespace {

// Marked noreturn, so callers need no value after it. The reason is kept as the error's detail,
// though the shown message for invalidMessage omits it.
[[noreturn]] void invalid(const QString& why)
{
    throw VoiceAgentError(VoiceAgentError::Kind::invalidMessage, why);
}

// Serialises without indentation or line breaks.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An event id: a whole number, written as a JSON number or a string of digits.
std::optional<qint64> eventIdOf(const QJsonObject& event)
{
    // A missing member reads as undefined and gives nothing. For example, 42 and "17" give 42 and
    // 17, while 42.5, -1, "-3" and "x" give nothing.
    const QJsonValue value = event.value(QStringLiteral("event_id"));
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The range test comes before the cast, so only values a qint64 can hold are converted.
        // 9.0e15 stays below 2^53, where every whole double is exact, and the round trip then
        // rejects fractions.
        if (number >= 0 && number <= 9.0e15 && number == double(qint64(number))) {
            return qint64(number);
        }
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok);
        if (ok && number >= 0) {
            return number;
        }
    }
    return std::nullopt;
}

// Throws when the id is absent or malformed, naming the type, for example "ping without an event
// id".
qint64 requiredEventId(const QJsonObject& event, const QString& type)
{
    const std::optional<qint64> id = eventIdOf(event);
    if (!id) {
        invalid(type + QStringLiteral(" without an event id"));
    }
    return *id;
}

int sampleRateOf(const QJsonObject& metadata, const QString& key)
{
    const QJsonValue value = metadata.value(key);
    // An absent or null format means the default. Any other non-string value turns into an empty
    // string, fails below, and is reported as "?".
    if (value.isUndefined() || value.isNull()) {
        return 16000; // the service's default both ways
    }
    const std::optional<int> rate = pcmSampleRate(value.toString());
    if (!rate) {
        // For example, "ulaw_8000" throws unsupportedAudio with that name as its detail.
        throw VoiceAgentError(VoiceAgentError::Kind::unsupportedAudio,
                              value.isString() ? value.toString() : QStringLiteral("?"));
    }
    return *rate;
}

} // namespace

std::optional<int> pcmSampleRate(const QString& format)
{
    // "pcm_16000" gives 16000. "pcm_" and "pcm_1e4" fail the digit test, "pcm_123456" fails the
    // length test, and "pcm_4000" fails the range test.
    if (!format.startsWith(u"pcm_")) {
        return std::nullopt;
    }
    const QStringView digits = QStringView(format).mid(4);
    // Only plain ASCII digits pass, at most five of them, so no sign or space ever reaches toInt.
    if (digits.isEmpty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return std::nullopt;
    }
    const int rate = digits.toInt();
    if (rate < 8000 || rate > 48000) {
        return std::nullopt;
    }
    return rate;
}

ServerEvent parseServerMessage(const QByteArray& message)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    // A parse error and a valid top-level array are both rejected.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        invalid(QStringLiteral("not a JSON object"));
    }
    const QJsonObject root = document.object();
    const QJsonValue typeValue = root.value(QStringLiteral("type"));
    if (!typeValue.isString() || typeValue.toString().isEmpty()) {
        invalid(QStringLiteral("no type"));
    }
    // The event starts as ignored, so a type that matches no branch below returns with only
    // typeName set.
    ServerEvent event;
    event.typeName = typeValue.toString();
    const QString& type = event.typeName;
    // Each event's members sit in an object named after it: "audio" in "audio_event", ...
    const auto body = [&root](const char* name) {
        return root.value(QLatin1StringView(name)).toObject();
    };

    if (type == u"conversation_initiation_metadata") {
        const QJsonObject metadata = body("conversation_initiation_metadata_event");
        event.type = ServerEvent::Type::initiationMetadata;
        event.conversationId = metadata.value(QStringLiteral("conversation_id")).toString();
        // Either format may throw unsupportedAudio, which ends the parse.
        event.inputSampleRate = sampleRateOf(metadata, QStringLiteral("user_input_audio_format"));
        event.outputSampleRate = sampleRateOf(metadata, QStringLiteral("agent_output_audio_format"));
    } else if (type == u"audio") {
        const QJsonObject audio = body("audio_event");
        event.type = ServerEvent::Type::audio;
        event.eventId = requiredEventId(audio, type);
        const QJsonValue encoded = audio.value(QStringLiteral("audio_base_64"));
        if (!encoded.isString()) {
            invalid(QStringLiteral("audio without audio_base_64"));
        }
        // With AbortOnBase64DecodingErrors, any character outside the base64 alphabet fails the
        // result instead of being skipped.
        auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            invalid(QStringLiteral("audio that is not base64"));
        }
        event.audio = std::move(*decoded);
        // For example, 5 decoded bytes keep 4.
        event.audio.truncate(event.audio.size() - event.audio.size() % 2); // whole samples only
    } else if (type == u"agent_response") {
        const QJsonObject response = body("agent_response_event");
        event.type = ServerEvent::Type::agentResponse;
        // Here the id is optional: when it is absent or malformed it stays empty instead of
        // throwing.
        event.eventId = eventIdOf(response);
        event.text = response.value(QStringLiteral("agent_response")).toString();
    } else if (type == u"agent_response_correction") {
        const QJsonObject correction = body("agent_response_correction_event");
        event.type = ServerEvent::Type::agentResponseCorrection;
        event.eventId = eventIdOf(correction);
        event.originalText = correction.value(QStringLiteral("original_agent_response")).toString();
        event.text = correction.value(QStringLiteral("corrected_agent_response")).toString();
    } else if (type == u"user_transcript") {
        const QJsonObject transcript = body("user_transcription_event");
        event.type = ServerEvent::Type::userTranscript;
        event.eventId = eventIdOf(transcript);
        event.text = transcript.value(QStringLiteral("user_transcript")).toString();
    } else if (type == u"interruption") {
        event.type = ServerEvent::Type::interruption;
        // Unlike text events, an interruption must carry its id, as audio and ping do.
        event.eventId = requiredEventId(body("interruption_event"), type);
    } else if (type == u"ping") {
        const QJsonObject ping = body("ping_event");
        event.type = ServerEvent::Type::ping;
        event.eventId = requiredEventId(ping, type);
        // A missing or non-numeric ping_ms reads as 0.
        event.pingMs = ping.value(QStringLiteral("ping_ms")).toInt();
    } else if (type == u"error") {
        const QJsonObject failure = body("error_event");
        event.type = ServerEvent::Type::error;
        event.text = failure.value(QStringLiteral("message")).toString();
        // The message is looked for inside error_event first, then at the top level.
        if (event.text.isEmpty()) {
            event.text = root.value(QStringLiteral("message")).toString();
        }
        const QJsonValue code = failure.value(QStringLiteral("code"));
        // A numeric code such as 1008 becomes "1008", a string is kept as it is, and anything else
        // gives an empty code.
        event.errorCode = code.isDouble() ? QString::number(code.toInteger()) : code.toString();
    }
    return event;
}

QByteArray initiationMessage()
{
    return compact({{QStringLiteral("type"), QStringLiteral("conversation_initiation_client_data")}});
}

QByteArray audioChunkMessage(const QByteArray& pcm)
{
    // This message has no type member, only the base64 PCM under user_audio_chunk.
    return compact({{QStringLiteral("user_audio_chunk"), QString::fromLatin1(pcm.toBase64())}});
}

QByteArray pongMessage(qint64 eventId)
{
    // The reply carries back whatever event id it is given, normally the one from the ping.
    return compact({{QStringLiteral("type"), QStringLiteral("pong")}, {QStringLiteral("event_id"), eventId}});
}

QByteArray contextualUpdateMessage(const QString& text)
{
    // JSON escaping keeps quotes and line breaks in the text inside the string value.
    return compact(
        {{QStringLiteral("type"), QStringLiteral("contextual_update")}, {QStringLiteral("text"), text}});
}

QByteArray userActivityMessage()
{
    return compact({{QStringLiteral("type"), QStringLiteral("user_activity")}});
}

bool isConversationUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return false;
    }
    if (url.scheme() == u"wss") {
        return true;
    }
    // Any scheme other than wss or ws, such as https, ends here as false.
    return url.scheme() == u"ws" && UrlPath::isLoopbackHost(url.host());
}

} // namespace VoiceAgentProtocol
