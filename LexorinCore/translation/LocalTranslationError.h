#pragma once

#include "common/LexorinError.h"

// Failures of the translation server on the learner's own machine.
class LocalTranslationError : public LexorinError {
public:
    enum class Kind { unavailable, invalidEndpoint, invalidResponse, noEntry };

    explicit LocalTranslationError(Kind kind);
    // The server answered with an HTTP status outside 200 to 299.
    static LocalTranslationError unavailable(int status);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

private:
    LocalTranslationError(Kind kind, int status);

    Kind m_kind;
    int m_status = 0;
};
