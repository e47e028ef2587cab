/*
 * Builds the Russian message a LibreTranslateError passes to LexorinError from its kind. The
 * status appears only in the message for a rejected answer.
 */
#include "LibreTranslateError.h"

namespace {

QString describe(LibreTranslateError::Kind kind, int status)
{
    switch (kind) {
    case LibreTranslateError::Kind::rejected:
        return QStringLiteral("LibreTranslate отказал (HTTP %1)").arg(status);
    case LibreTranslateError::Kind::invalidResponse:
        return QStringLiteral("LibreTranslate вернул неожиданный ответ");
    case LibreTranslateError::Kind::untranslated:
        return QStringLiteral("LibreTranslate не перевёл текст");
    }
    // Reached only for a value outside the three enumerators, and then gives an empty message.
    return {};
}

} // namespace

LibreTranslateError::LibreTranslateError(Kind kind, int status)
    : LexorinError(describe(kind, status)), m_kind(kind), m_status(status)
{
}
