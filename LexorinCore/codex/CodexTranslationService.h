#pragma once

#include "translation/CodexExecuting.h"
#include "translation/TranslationProviding.h"

#include <functional>
#include <memory>

// The AI translation: one Codex run with the learner's context, answering
// {"translation": "..."}.
class CodexTranslationService final : public TranslationProviding {
public:
    using ContextProvider = std::function<QString()>;

    CodexTranslationService(std::shared_ptr<CodexExecuting> executor, ContextProvider contextProvider);
    // With the default executor; throws CodexTranslationError executableNotFound.
    static std::shared_ptr<CodexTranslationService> create(ContextProvider contextProvider);

    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;

    static QString prompt(const QString& term, const QString& context);
    // The trimmed translation of the tool's answer. Throws CodexTranslationError
    // invalidOutput for an answer of another shape, TranslationError emptyTranslation
    // for a blank one.
    static QString translationFromAnswer(const QString& answer);

private:
    const std::shared_ptr<CodexExecuting> m_executor;
    const ContextProvider m_contextProvider;
};
