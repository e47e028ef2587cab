#include "FallbackTranslationService.h"

#include "common/CancellationError.h"

FallbackTranslationService::FallbackTranslationService(std::shared_ptr<TranslationProviding> primary,
                                                       std::shared_ptr<TranslationProviding> fallback)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback))
{
}

QCoro::Task<QString> FallbackTranslationService::translate(QString text, std::stop_token stop)
{
    try {
        QString translation = co_await m_primary->translate(text, stop);
        co_return translation;
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        // The primary's error is never reported; the fallback's outcome is.
    }
    // A stop that arrived while the primary was failing is still a stop.
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    QString translation = co_await m_fallback->translate(std::move(text), std::move(stop));
    co_return translation;
}
