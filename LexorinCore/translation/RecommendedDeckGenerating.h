/*
 * An interface for producing the vocabulary entries of one topic deck as a coroutine task, for a
 * given word count and cancellable through a stop token.
 */
#pragma once

#include "store/RecommendedDeckTopic.h"
#include "store/RecommendedVocabularyEntry.h"

#include <QList>

#include <QCoroTask>

#include <stop_token>

// Generates the words of a topic deck.
class RecommendedDeckGenerating {
public:
    virtual ~RecommendedDeckGenerating() = default;
    virtual QCoro::Task<QList<RecommendedVocabularyEntry>>
    generateDeck(RecommendedDeckTopic topic, qint64 wordCount, std::stop_token stop) = 0;
};
