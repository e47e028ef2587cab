#pragma once

#include "common/LexorinError.h"

// Failures of the backend's own parts. The error's text is the operator's message:
// printed by the command line, logged by the server (an HTTP client sees only a
// status and a short JSON error, never a database's words).
class BackendError : public LexorinError {
public:
    enum class Kind {
        configuration, // a bad command line, address, database location or agent setting
        storage,       // the database refused or failed
        schema,        // the database holds a schema this program does not know
        learner,       // add, revoke or look up of a learner that cannot be done
    };

    BackendError(Kind kind, const QString& description);

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
