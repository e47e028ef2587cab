#pragma once

#include "TaskOutcome.h"

// Runs the event loop until a task is done and returns its result, rethrowing what it
// threw. For command-line tools; an interface thread awaits instead.
template <typename T>
T blockingAwait(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome = QCoro::waitFor(captureOutcome(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return std::move(*outcome.value);
}

inline void blockingAwait(QCoro::Task<void> task)
{
    const TaskOutcome<bool> outcome = QCoro::waitFor(captureOutcome(std::move(task)));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
}
