#pragma once

#include <QStringList>

#include <QCoroTask>

#include <stop_token>

// Writes example sentences that use an English term.
class ExampleSentenceGenerating {
public:
    virtual ~ExampleSentenceGenerating() = default;
    virtual QCoro::Task<QStringList> generateExamples(QString term, std::stop_token stop) = 0;
};
