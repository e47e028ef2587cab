#pragma once

#include "common/LexorinError.h"

// Failures of uploading the deck snapshot.
class BackendSyncError : public LexorinError {
public:
    enum class Kind { rejected, invalidEndpoint, invalidResponse };

    explicit BackendSyncError(Kind kind);
    // The backend answered with an HTTP status outside 200 to 299.
    static BackendSyncError rejected(int status);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }

private:
    BackendSyncError(Kind kind, int status);

    Kind m_kind;
    int m_status = 0;
};
