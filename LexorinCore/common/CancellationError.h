#pragma once

#include <exception>

// Thrown by an operation whose stop token was triggered. It is not a failure the
// learner sees: callers drop it silently. Deliberately not a LexorinError, so that
// handlers of real failures never catch it by accident.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};
