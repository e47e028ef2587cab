#pragma once

#include "TranslationProviding.h"

#include <memory>

// Accepts a wrapped translator's answer only when it is Russian: returns it trimmed,
// or throws TranslationValidationError when it has no Russian letter.
class RussianTranslationValidationService final : public TranslationProviding {
public:
    explicit RussianTranslationValidationService(std::shared_ptr<TranslationProviding> wrapped);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

private:
    const std::shared_ptr<TranslationProviding> m_wrapped;
};
