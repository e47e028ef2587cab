#pragma once

#include <QString>

#include <QCoroTask>

#include <stop_token>

// Runs the Codex tool on a prompt whose answer must follow a JSON Schema, and
// returns the final message: a JSON text that follows the schema.
class CodexStructuredExecuting {
public:
    virtual ~CodexStructuredExecuting() = default;
    virtual QCoro::Task<QString> execute(QString prompt, QString outputSchema, std::stop_token stop) = 0;
};
