#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// What a task ended with: its value, or the exception it threw. Awaiting a task
// through captureOutcome never throws, which lets a coroutine wait for several tasks
// and decide afterwards, and lets a blocking caller avoid QCoro::waitFor's hang on a
// task that throws.
template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    // The thrown exception as E; nothing when it threw nothing or something else.
    template <typename E>
    std::optional<E> errorAs() const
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

// Each await stands alone in its statement: GCC 12 mishandles temporaries around a
// co_await inside larger expressions.
template <typename T>
QCoro::Task<TaskOutcome<T>> captureOutcome(QCoro::Task<T> task)
{
    std::exception_ptr error;
    try {
        T value = co_await std::move(task);
        TaskOutcome<T> outcome;
        outcome.value = std::move(value);
        co_return outcome;
    } catch (...) {
        error = std::current_exception();
    }
    TaskOutcome<T> outcome;
    outcome.error = error;
    co_return outcome;
}

// For a task without a result the value is true when it finished.
inline QCoro::Task<TaskOutcome<bool>> captureOutcome(QCoro::Task<void> task)
{
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    TaskOutcome<bool> outcome;
    if (error) {
        outcome.error = error;
    } else {
        outcome.value = true;
    }
    co_return outcome;
}
