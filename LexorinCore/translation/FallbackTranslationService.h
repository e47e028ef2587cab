#pragma once

#include "TranslationProviding.h"

#include <memory>

// Asks the primary translator; when it fails for any reason but cancellation, asks
// the fallback with the same text and reports the fallback's outcome. When both fail
// and one of them never ran for want of its set-up (a key, a tool), the failure is a
// TranslationChainError with both, so nobody reads "DeepL failed" when it was not asked.
class FallbackTranslationService final : public TranslationProviding {
public:
    FallbackTranslationService(std::shared_ptr<TranslationProviding> primary,
                               std::shared_ptr<TranslationProviding> fallback);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

private:
    const std::shared_ptr<TranslationProviding> m_primary;
    const std::shared_ptr<TranslationProviding> m_fallback;
};
