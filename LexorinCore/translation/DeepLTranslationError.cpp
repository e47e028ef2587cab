/*
 * Builds the readable text of each DeepL failure from its kind. It keeps the HTTP status and
 * DeepL's own message beside that text for callers that inspect them.
 */
#include "DeepLTranslationError.h"

namespace {

QString describe(DeepLTranslationError::Kind kind, int status, const QString& message)
{
    switch (kind) {
    case DeepLTranslationError::Kind::serviceRejected:
        // A rejection that carries DeepL's message shows that message after a prefix. Without one,
        // the status number is shown instead, so a 403 with an empty message gives the generic
        // text with 403.
        return message.isEmpty() ? QStringLiteral("DeepL вернул ошибку %1").arg(status)
                                 : QStringLiteral("DeepL: ") + message;
    case DeepLTranslationError::Kind::missingAPIKey:
        return QStringLiteral("Добавьте DeepL API key в настройках Lexorin");
    case DeepLTranslationError::Kind::invalidResponse:
        return QStringLiteral("DeepL вернул ответ в неожиданном формате");
    }
    // Every Kind is handled above, so only an out-of-range enum value could get here.
    Q_UNREACHABLE();
}

} // namespace

// Kinds other than serviceRejected carry status 0 and an empty message.
DeepLTranslationError::DeepLTranslationError(Kind kind) : DeepLTranslationError(kind, 0, {}) {}

DeepLTranslationError::DeepLTranslationError(Kind kind, int status, QString message)
    : LexorinError(describe(kind, status, message)), m_kind(kind), m_status(status),
      m_message(std::move(message))
{
}

DeepLTranslationError DeepLTranslationError::serviceRejected(int status, const QString& message)
{
    return DeepLTranslationError(Kind::serviceRejected, status, message);
}
