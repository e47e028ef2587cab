/*
 * Picks one of the two wrapped translators by route and awaits it, passing the text and the stop
 * token through unchanged.
 */
#include "TranslationRouter.h"

TranslationRouter::TranslationRouter(std::shared_ptr<TranslationProviding> automaticTranslator,
                                     std::shared_ptr<TranslationProviding> aiTranslator)
    : m_automaticTranslator(std::move(automaticTranslator)), m_aiTranslator(std::move(aiTranslator))
{
}

QCoro::Task<QString> TranslationRouter::translate(QString text, TranslationRoute route, std::stop_token stop)
{
    // Every route other than automatic goes to the AI translator. Whichever pointer is chosen is
    // dereferenced, so both must be non-null.
    TranslationProviding& translator =
        route == TranslationRoute::automatic ? *m_automaticTranslator : *m_aiTranslator;
    QString translation = co_await translator.translate(std::move(text), std::move(stop));
    co_return translation;
}
