#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// The outcome of a coroutine in a test: its value, or the exception it threw.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    // The thrown exception as E; nothing when it threw nothing or something else.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error) {
            return std::nullopt;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }
};

// Awaits a task and keeps what it threw: QCoro::waitFor would never return if the
// task threw, so tests wait on this wrapper instead.
template <typename T> QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task)
{
    // Each await stands alone in its statement: GCC 12 mishandles temporaries around
    // a co_await inside a braced initialiser.
    std::exception_ptr error;
    try {
        T value = co_await std::move(task);
        Outcome<T> outcome;
        outcome.value = std::move(value);
        co_return outcome;
    } catch (...) {
        error = std::current_exception();
    }
    Outcome<T> outcome;
    outcome.error = error;
    co_return outcome;
}

// Runs the event loop until the task is done.
template <typename T> Outcome<T> awaited(QCoro::Task<T> task)
{
    return QCoro::waitFor(captured(std::move(task)));
}

// The same for a task without a result: the outcome's value is true when it finished.
inline QCoro::Task<Outcome<bool>> captured(QCoro::Task<void> task)
{
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    Outcome<bool> outcome;
    if (error) {
        outcome.error = error;
    } else {
        outcome.value = true;
    }
    co_return outcome;
}

inline Outcome<bool> awaited(QCoro::Task<void> task)
{
    return QCoro::waitFor(captured(std::move(task)));
}
