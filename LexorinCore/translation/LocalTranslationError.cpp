/*
 * Builds the message for each kind of failure of the local server. Only unavailable carries a real
 * HTTP status, and only its message includes it.
 */
#include "LocalTranslationError.h"

namespace {

QString describe(LocalTranslationError::Kind kind, int status)
{
    switch (kind) {
    case LocalTranslationError::Kind::unavailable:
        // The status is formatted into the text, so a 503 answer gives a message ending in "HTTP
        // 503".
        return QStringLiteral("Локальный переводчик недоступен (HTTP %1)").arg(status);
    case LocalTranslationError::Kind::invalidEndpoint:
        return QStringLiteral("Некорректный адрес локального переводчика");
    case LocalTranslationError::Kind::invalidResponse:
        return QStringLiteral("Локальный переводчик вернул неожиданный ответ");
    case LocalTranslationError::Kind::noEntry:
        return QStringLiteral("Слова нет в офлайн-словаре");
    }
    Q_UNREACHABLE();
}

} // namespace

// Kinds built without a status record 0, and none of their messages shows it.
LocalTranslationError::LocalTranslationError(Kind kind) : LocalTranslationError(kind, 0) {}

LocalTranslationError::LocalTranslationError(Kind kind, int status)
    : LexorinError(describe(kind, status)), m_kind(kind), m_status(status)
{
}

LocalTranslationError LocalTranslationError::unavailable(int status)
{
    return LocalTranslationError(Kind::unavailable, status);
}
