#pragma once

#include "LexorinError.h"

// A failure of the transport itself, before any HTTP answer: no server, no route,
// a dropped connection, or no complete answer within the request's time-out.
class NetworkError : public LexorinError {
public:
    enum class Kind { timedOut, connectionRefused, hostNotFound, other };

    explicit NetworkError(Kind kind, const QString& systemReason = {});

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};
