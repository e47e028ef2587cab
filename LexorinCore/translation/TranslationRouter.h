#pragma once

#include "TranslationProviding.h"
#include "TranslationRouting.h"

#include <memory>

// Sends a text to the automatic chain or to the AI translator, unchanged, and
// returns or throws whatever that translator does.
class TranslationRouter final : public TranslationRouting {
public:
    TranslationRouter(std::shared_ptr<TranslationProviding> automaticTranslator,
                      std::shared_ptr<TranslationProviding> aiTranslator);

    QCoro::Task<QString> translate(QString text, TranslationRoute route, std::stop_token stop) override;

private:
    const std::shared_ptr<TranslationProviding> m_automaticTranslator;
    const std::shared_ptr<TranslationProviding> m_aiTranslator;
};
