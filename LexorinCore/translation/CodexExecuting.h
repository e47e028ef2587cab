#pragma once

#include <QString>

#include <QCoroTask>

#include <stop_token>

// Runs the Codex tool on a prompt and returns the model's final message.
class CodexExecuting {
public:
    virtual ~CodexExecuting() = default;
    virtual QCoro::Task<QString> execute(QString prompt, std::stop_token stop) = 0;
};
