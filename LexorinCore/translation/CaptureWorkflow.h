#pragma once

#include "TranslationProviding.h"
#include "store/CardStoring.h"

#include <QDateTime>

#include <memory>
#include <optional>

// Turns a captured English term into a stored card: with the learner's own
// translation when one was typed, otherwise with the translator's.
class CaptureWorkflow {
public:
    CaptureWorkflow(std::shared_ptr<TranslationProviding> translator, std::shared_ptr<CardStoring> store);

    // The English term goes to the store as received (the store trims and checks it).
    QCoro::Task<SaveOutcome> capture(QString english, std::optional<QString> manualTranslation, QDateTime now,
                                     std::stop_token stop);

private:
    const std::shared_ptr<TranslationProviding> m_translator;
    const std::shared_ptr<CardStoring> m_store;
};
