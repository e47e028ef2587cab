/*
 * Each fake records the call first, then sleeps for its delay if one is set, then throws
 * CancellationError if a stop was requested, then throws the scripted failure, and only then
 * answers. Calls that are cancelled or fail are still recorded. The stop is checked once, after
 * the whole delay, so a stop that comes during the sleep does not cut it short. A cancellation
 * takes precedence over the scripted failure.
 */
#pragma once

#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "translation/BackendSyncing.h"
#include "translation/ExampleSentenceGenerating.h"
#include "translation/RecommendedDeckGenerating.h"

#include <QCoroTimer>

#include <chrono>
#include <functional>
#include <optional>

// Fakes of the service contracts for testing the view model: scripted answers, an
// optional delay, and a record of every call.

class FakeBackendSync final : public BackendSyncing {
public:
    // Keeps only the sizes of each upload, not its contents.
    struct Upload {
        qsizetype cards;
        qsizetype events;
    };

    QCoro::Task<void> sync(QList<Card> cards, QList<ActivityEvent> activity, std::stop_token stop) override
    {
        uploads.append({cards.size(), activity.size()});
        if (delay > std::chrono::milliseconds::zero()) {
            co_await QCoro::sleepFor(delay);
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        if (failure) {
            throw *failure;
        }
    }

    QList<Upload> uploads;
    std::chrono::milliseconds delay{};
    // Thrown as a copy on each call and never cleared, so every later call fails as well.
    std::optional<LexorinError> failure;
};

class FakeExampleGenerator final : public ExampleSentenceGenerating {
public:
    QCoro::Task<QStringList> generateExamples(QString term, std::stop_token stop) override
    {
        calls.append(term);
        if (delay > std::chrono::milliseconds::zero()) {
            co_await QCoro::sleepFor(delay);
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        if (failure) {
            throw *failure;
        }
        // Checked after the failure, so a scripted failure wins over an empty answer.
        if (withoutExamples.contains(term)) {
            co_return QStringList();
        }
        // The answer is built from the term: "cat" gives "cat one", "cat two" and "cat three".
        co_return QStringList{term + QStringLiteral(" one"), term + QStringLiteral(" two"),
                              term + QStringLiteral(" three")};
    }

    QStringList calls;
    QStringList withoutExamples; // terms answered with no sentence at all
    std::chrono::milliseconds delay{};
    std::optional<LexorinError> failure;
};

class FakeDeckGenerator final : public RecommendedDeckGenerating {
public:
    QCoro::Task<QList<RecommendedVocabularyEntry>> generateDeck(RecommendedDeckTopic topic, qint64 wordCount,
                                                                std::stop_token stop) override
    {
        calls.append({topic, wordCount});
        if (delay > std::chrono::milliseconds::zero()) {
            co_await QCoro::sleepFor(delay);
        }
        if (stop.stop_requested()) {
            throw CancellationError();
        }
        if (failure) {
            throw *failure;
        }
        co_return QList<RecommendedVocabularyEntry>(entries); // a copy: QCoro moves from an lvalue
    }

    // Holds one pair of topic and word count per call, in the order the calls were made.
    QList<std::pair<RecommendedDeckTopic, qint64>> calls;
    std::chrono::milliseconds delay{};
    QList<RecommendedVocabularyEntry> entries;
    std::optional<LexorinError> failure;
};
