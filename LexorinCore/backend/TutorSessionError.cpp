/*
 * Builds the error raised when the backend cannot give a tutor conversation token. The constructor
 * makes the readable message from the kind, and from the HTTP status for rejections. It keeps both
 * so callers can branch on them.
 */
#include "TutorSessionError.h"

namespace {

QString describe(TutorSessionError::Kind kind, int status)
{
    switch (kind) {
    case TutorSessionError::Kind::rejected:
        return QStringLiteral("Не удалось запустить AI Tutor (HTTP %1)").arg(status);
    case TutorSessionError::Kind::invalidEndpoint:
        return QStringLiteral("Некорректный адрес backend для AI Tutor");
    case TutorSessionError::Kind::invalidResponse:
        return QStringLiteral("Backend AI Tutor вернул неожиданный ответ");
    case TutorSessionError::Kind::missingToken:
        return QStringLiteral("Backend AI Tutor не вернул временный токен");
    }
    // All four kinds return inside the switch. This stops control from reaching the end of a
    // function that must return a QString.
    Q_UNREACHABLE();
}

} // namespace

// Non-HTTP failures carry status 0. Their messages do not show it.
TutorSessionError::TutorSessionError(Kind kind) : TutorSessionError(kind, 0) {}

TutorSessionError::TutorSessionError(Kind kind, int status)
    : LexorinError(describe(kind, status)), m_kind(kind), m_status(status)
{
}

TutorSessionError TutorSessionError::rejected(int status)
{
    return TutorSessionError(Kind::rejected, status);
}
