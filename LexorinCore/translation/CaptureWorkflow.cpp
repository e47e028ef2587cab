/*
 * Saves a captured term as a card, using the learner's typed translation when there is one and
 * otherwise asking the translator first.
 */
#include "CaptureWorkflow.h"

CaptureWorkflow::CaptureWorkflow(std::shared_ptr<TranslationProviding> translator,
                                 std::shared_ptr<CardStoring> store)
    : m_translator(std::move(translator)), m_store(std::move(store))
{
}

QCoro::Task<SaveOutcome> CaptureWorkflow::capture(QString english, std::optional<QString> manualTranslation,
                                                  QDateTime now, std::stop_token stop)
{
    // A manual translation made only of whitespace counts as none and falls through to the
    // translator; when one is used, its trimmed form is what gets stored.
    const QString manual = manualTranslation.value_or(QString()).trimmed();
    if (!manual.isEmpty()) {
        co_return m_store->upsert(english, manual, now);
    }
    // If the translator throws, the exception leaves capture before upsert, so nothing is stored.
    const QString translation = co_await m_translator->translate(english, std::move(stop));
    co_return m_store->upsert(english, translation, now);
}
