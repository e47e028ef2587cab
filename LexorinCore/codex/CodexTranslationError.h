#pragma once

#include "common/LexorinError.h"

// The failures of every Codex-based service: the tool's run and its answer.
class CodexTranslationError : public LexorinError {
public:
    enum class Kind { processFailed, executableNotFound, timedOut, invalidOutput, contextTooLong };

    explicit CodexTranslationError(Kind kind);
    // The tool exited with a non-zero status; `message` is its shortened error output.
    static CodexTranslationError processFailed(int code, const QString& message);

    Kind kind() const noexcept { return m_kind; }
    int code() const noexcept { return m_code; }
    const QString& message() const noexcept { return m_message; }

private:
    CodexTranslationError(Kind kind, int code, QString message);

    Kind m_kind;
    int m_code = 0;
    QString m_message;
};
