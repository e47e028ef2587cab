/*
 * Gives each translation failure kind its Russian message, built once in the constructor, and
 * keeps the kind together with the status of a rejected service.
 */
#include "TranslationError.h"

namespace {

QString describe(TranslationError::Kind kind, qint64 status)
{
    switch (kind) {
    case TranslationError::Kind::serviceRejected:
        // serviceRejected(503) reads "Сервис перевода вернул ошибку 503"; every other kind ignores
        // the status, which stays 0.
        return QStringLiteral("Сервис перевода вернул ошибку %1").arg(status);
    case TranslationError::Kind::emptyInput:
        return QStringLiteral("Введите английское слово");
    case TranslationError::Kind::inputTooLong:
        return QStringLiteral("Фраза слишком длинная для быстрого перевода");
    case TranslationError::Kind::invalidResponse:
        return QStringLiteral("Сервис перевода временно недоступен");
    case TranslationError::Kind::emptyTranslation:
        return QStringLiteral("Перевод не найден — его можно ввести вручную");
    }
    // Reached only for a value outside the enum's five kinds.
    Q_UNREACHABLE();
}

} // namespace

TranslationError::TranslationError(Kind kind) : TranslationError(kind, 0) {}

TranslationError::TranslationError(Kind kind, qint64 status)
    : LexorinError(describe(kind, status)), m_kind(kind), m_status(status)
{
}

TranslationError TranslationError::serviceRejected(qint64 status)
{
    return TranslationError(Kind::serviceRejected, status);
}
