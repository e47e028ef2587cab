#pragma once

#include <QString>

#include <QCoroTask>

#include <stop_token>

// Translates English into Russian. Failures throw an error with a Russian
// description; a stop request ends the call with CancellationError.
class TranslationProviding {
public:
    virtual ~TranslationProviding() = default;
    virtual QCoro::Task<QString> translate(QString text, std::stop_token stop) = 0;
};
