#pragma once

#include "translation/ExampleSentenceGenerating.h"
#include "translation/RecommendedDeckGenerating.h"
#include "translation/TranslationProviding.h"

// Stand-ins for the Codex services when the tool is not installed: every call fails
// at once with "Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex".

class UnavailableAITranslationService final : public TranslationProviding {
public:
    QCoro::Task<QString> translate(QString text, std::stop_token stop) override;
};

class UnavailableExampleSentenceGenerator final : public ExampleSentenceGenerating {
public:
    QCoro::Task<QStringList> generateExamples(QString term, std::stop_token stop) override;
};

class UnavailableRecommendedDeckGenerator final : public RecommendedDeckGenerating {
public:
    QCoro::Task<QList<RecommendedVocabularyEntry>> generateDeck(RecommendedDeckTopic topic, qint64 wordCount,
                                                                std::stop_token stop) override;
};
