/*
 * Turns a voice-agent failure kind, with its optional detail and close code, into the Russian
 * message passed to LexorinError, and keeps all three for callers.
 */
#include "VoiceAgentError.h"

namespace {

// The service's own words are English and may be long: at most 200 characters of them.
QString shortened(const QString& text)
{
    // White space is collapsed first, so the length test measures the text that will actually be
    // shown.
    const QString simplified = text.simplified();
    // A 250-character message becomes its first 199 characters plus one ellipsis, 200 in all; a
    // message of 200 characters or fewer passes unchanged.
    return simplified.size() > 200 ? simplified.left(199) + QChar(0x2026) : simplified;
}

// The detail is added only for connectionFailed, serviceError and microphoneFailed when it is not
// empty, and always for unsupportedAudio. connectionLost shows the code instead. invalidMessage
// never shows its detail.
QString describe(VoiceAgentError::Kind kind, const QString& detail, int code)
{
    switch (kind) {
    case VoiceAgentError::Kind::invalidAddress:
        return QStringLiteral("Backend AI Tutor вернул неожиданный ответ");
    case VoiceAgentError::Kind::connectionFailed:
        return detail.isEmpty() ? QStringLiteral("Не удалось подключиться к AI Tutor")
                                : QStringLiteral("Не удалось подключиться к AI Tutor: ") + shortened(detail);
    case VoiceAgentError::Kind::noAnswer:
        return QStringLiteral("AI Tutor не ответил: попробуйте начать разговор ещё раз");
    case VoiceAgentError::Kind::unsupportedAudio:
        return QStringLiteral("AI Tutor выбрал неподдерживаемый формат звука (%1)").arg(shortened(detail));
    case VoiceAgentError::Kind::invalidMessage:
        return QStringLiteral("AI Tutor прислал непонятное сообщение");
    case VoiceAgentError::Kind::serviceError:
        return detail.isEmpty() ? QStringLiteral("Сервис AI Tutor сообщил об ошибке")
                                : QStringLiteral("Сервис AI Tutor сообщил об ошибке: ") + shortened(detail);
    case VoiceAgentError::Kind::connectionLost:
        return QStringLiteral("Связь с AI Tutor прервалась (код %1)").arg(code);
    case VoiceAgentError::Kind::notConnected:
        return QStringLiteral("Разговор с AI Tutor уже завершён");
    case VoiceAgentError::Kind::microphoneFailed:
        return detail.isEmpty() ? QStringLiteral("Не удалось включить микрофон")
                                : QStringLiteral("Не удалось включить микрофон: ") + shortened(detail);
    }
    // Reached only for an out-of-range kind, which gets an empty message.
    return {};
}

} // namespace

// The base class is built before the members, so describe reads detail before it is moved into
// m_detail.
VoiceAgentError::VoiceAgentError(Kind kind, QString detail, int code)
    : LexorinError(describe(kind, detail, code)), m_kind(kind), m_detail(std::move(detail)), m_code(code)
{
}
