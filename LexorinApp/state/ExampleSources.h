#pragma once

#include "translation/ExampleSentenceGenerating.h"

#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <stop_token>

// Example sentences with where they came from.
struct SourcedExamples {
    QStringList sentences;
    bool fromDictionary = false; // the bundled dictionary's, not the generator's

    friend bool operator==(const SourcedExamples&, const SourcedExamples&) = default;
};

// Examples for a term from the example generator (Codex) or, when it is missing or
// fails, from the bundled dictionary (`dictionary`; none: no fallback, the generator's
// error passes on as it is). When both fail the error names both failures. A stop is
// never turned into a fallback: it throws CancellationError.
namespace ExampleSources {

QCoro::Task<SourcedExamples> fetch(std::shared_ptr<ExampleSentenceGenerating> generator,
                                   std::shared_ptr<ExampleSentenceGenerating> dictionary, QString term,
                                   std::stop_token stop);

} // namespace ExampleSources
