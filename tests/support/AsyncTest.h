#pragma once

#include "common/TaskOutcome.h"

// The outcome of a coroutine in a test: its value, or the exception it threw.
template <typename T> using Outcome = TaskOutcome<T>;

template <typename T> QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task)
{
    return captureOutcome(std::move(task));
}

inline QCoro::Task<Outcome<bool>> captured(QCoro::Task<void> task)
{
    return captureOutcome(std::move(task));
}

// Runs the event loop until the task is done.
template <typename T> Outcome<T> awaited(QCoro::Task<T> task)
{
    return QCoro::waitFor(captureOutcome(std::move(task)));
}

inline Outcome<bool> awaited(QCoro::Task<void> task)
{
    return QCoro::waitFor(captureOutcome(std::move(task)));
}
