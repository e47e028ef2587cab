#pragma once

#include "translation/CodexStructuredExecuting.h"
#include "translation/RecommendedDeckGenerating.h"

#include <chrono>
#include <functional>
#include <memory>

// Generates a topic deck of N words (50 to 100) by one Codex run, and accepts it
// only whole: exactly N entries, no English term twice (ignoring case and accents),
// every English term Latin and at most 100 characters, every translation Russian
// and at most 160 characters. Texts come back with their white space collapsed.
class CodexRecommendedDeckService final : public RecommendedDeckGenerating {
public:
    using ContextProvider = std::function<QString()>;

    static constexpr qint64 smallestDeck = 50;
    static constexpr qint64 largestDeck = 100;
    static constexpr std::chrono::milliseconds timeout{45'000};

    CodexRecommendedDeckService(std::shared_ptr<CodexStructuredExecuting> executor,
                                ContextProvider contextProvider);
    // With the default executor and a 45 s time-out; throws CodexTranslationError
    // executableNotFound.
    static std::shared_ptr<CodexRecommendedDeckService> create(ContextProvider contextProvider);

    QCoro::Task<QList<RecommendedVocabularyEntry>> generateDeck(RecommendedDeckTopic topic, qint64 wordCount,
                                                                std::stop_token stop) override;

    static QString schema(qint64 wordCount);
    static QString prompt(const RecommendedDeckTopic& topic, qint64 wordCount, const QString& context);
    // The normalised entries of the tool's answer when it is an acceptable deck of
    // exactly `wordCount` entries; throws RecommendedDeckGenerationError invalidOutput.
    static QList<RecommendedVocabularyEntry> entriesFromAnswer(const QString& answer, qint64 wordCount);

private:
    const std::shared_ptr<CodexStructuredExecuting> m_executor;
    const ContextProvider m_contextProvider;
};
