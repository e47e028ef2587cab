#pragma once

#include "common/LexorinError.h"

// Failures of asking the backend for a tutor conversation token.
class TutorSessionError : public LexorinError {
public:
    enum class Kind { rejected, invalidEndpoint, invalidResponse, missingToken };

    explicit TutorSessionError(Kind kind);
    // The backend answered with an HTTP status outside 200 to 299.
    static TutorSessionError rejected(int status);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

private:
    TutorSessionError(Kind kind, int status);

    Kind m_kind;
    int m_status = 0;
};
