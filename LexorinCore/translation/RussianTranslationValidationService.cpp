/*
 * Runs the wrapped translator, trims its answer and returns it only when it has a Russian letter.
 * Errors the wrapped call throws, cancellation included, pass through unchanged.
 */
#include "RussianTranslationValidationService.h"

#include "RussianTranslationValidator.h"
#include "TranslationValidationError.h"

RussianTranslationValidationService::RussianTranslationValidationService(
    std::shared_ptr<TranslationProviding> wrapped)
    : m_wrapped(std::move(wrapped))
{
}

QCoro::Task<QString> RussianTranslationValidationService::translate(QString text, std::stop_token stop)
{
    const QString answer = co_await m_wrapped->translate(std::move(text), std::move(stop));
    const QString translation = answer.trimmed();
    if (!RussianTranslationValidator::isValid(translation)) {
        throw TranslationValidationError();
    }
    co_return translation;
}
