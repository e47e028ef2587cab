#pragma once

#include "translation/CodexStructuredExecuting.h"
#include "translation/ExampleSentenceGenerating.h"

#include <functional>
#include <memory>

// Three English example sentences for a term, by one Codex run: exactly three,
// none empty, all different, each containing the term (ignoring case and accents).
class CodexExampleSentenceService final : public ExampleSentenceGenerating {
public:
    using ContextProvider = std::function<QString()>;

    CodexExampleSentenceService(std::shared_ptr<CodexStructuredExecuting> executor,
                                ContextProvider contextProvider);
    // With the default executor; throws CodexTranslationError executableNotFound.
    static std::shared_ptr<CodexExampleSentenceService> create(ContextProvider contextProvider);

    QCoro::Task<QStringList> generateExamples(QString term, std::stop_token stop) override;

    static const QString schema;
    static QString prompt(const QString& term, const QString& context);
    // The three trimmed sentences of the tool's answer for the (trimmed) term; throws
    // ExampleSentenceError for anything else.
    static QStringList sentencesFromAnswer(const QString& answer, const QString& term);

private:
    const std::shared_ptr<CodexStructuredExecuting> m_executor;
    const ContextProvider m_contextProvider;
};
