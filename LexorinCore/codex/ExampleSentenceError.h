/*
 * An exception with a single kind, whose Russian text is the same for every instance.
 */
#pragma once

#include "common/LexorinError.h"

// The tool's examples did not pass the checks.
class ExampleSentenceError : public LexorinError {
public:
    enum class Kind { invalidOutput };

    // The kind has a default, so callers can throw this error without arguments.
    explicit ExampleSentenceError(Kind kind = Kind::invalidOutput)
        : LexorinError(QStringLiteral("Codex не смог создать три корректных примера")), m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
