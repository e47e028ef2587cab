/*
 * Chains two translators. The primary's result is returned when it succeeds; otherwise the
 * fallback gets the same text and stop token. Cancellation from either one, or a stop noticed
 * between them, ends the chain at once.
 */
#include "FallbackTranslationService.h"

#include "TranslationChainError.h"
#include "common/CancellationError.h"

FallbackTranslationService::FallbackTranslationService(std::shared_ptr<TranslationProviding> primary,
                                                       std::shared_ptr<TranslationProviding> fallback)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback))
{
}

QCoro::Task<QString> FallbackTranslationService::translate(QString text, std::stop_token stop)
{
    std::exception_ptr primaryFailure;
    try {
        QString translation = co_await m_primary->translate(text, stop);
        co_return translation;
    } catch (const CancellationError&) {
        // Cancellation is rethrown as a fresh CancellationError and the fallback is never asked.
        throw CancellationError();
    } catch (...) {
        // Kept only to tell a translator that never ran from one that failed.
        primaryFailure = std::current_exception();
    }
    // A stop that arrived while the primary was failing is still a stop.
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    std::exception_ptr fallbackFailure;
    try {
        QString translation = co_await m_fallback->translate(std::move(text), stop);
        co_return translation;
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        fallbackFailure = std::current_exception();
    }
    // When both fail and either failure reports missing set-up, both are wrapped together.
    // Otherwise only the fallback's exception is rethrown and the primary's is dropped.
    if (TranslationChainError::isMissingSetUp(primaryFailure) ||
        TranslationChainError::isMissingSetUp(fallbackFailure)) {
        throw TranslationChainError(primaryFailure, fallbackFailure);
    }
    std::rethrow_exception(fallbackFailure);
}
