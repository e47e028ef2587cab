#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>

// Runs the event loop until a task is done and returns its result, rethrowing what it
// threw (QCoro::waitFor alone would never return from a task that throws). For
// command-line tools and tests; an interface thread awaits instead.
template <typename T>
T blockingAwait(QCoro::Task<T> task)
{
    struct Result {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto capture = [](QCoro::Task<T> inner) -> QCoro::Task<Result> {
        std::exception_ptr error;
        try {
            T value = co_await std::move(inner);
            Result result;
            result.value = std::move(value);
            co_return result;
        } catch (...) {
            error = std::current_exception();
        }
        Result result;
        result.error = error;
        co_return result;
    };
    Result result = QCoro::waitFor(capture(std::move(task)));
    if (result.error) {
        std::rethrow_exception(result.error);
    }
    return std::move(*result.value);
}

inline void blockingAwait(QCoro::Task<void> task)
{
    auto capture = [](QCoro::Task<void> inner) -> QCoro::Task<std::optional<std::exception_ptr>> {
        std::exception_ptr error;
        try {
            co_await std::move(inner);
        } catch (...) {
            error = std::current_exception();
        }
        co_return std::optional(error);
    };
    const std::optional<std::exception_ptr> error = QCoro::waitFor(capture(std::move(task)));
    if (*error) {
        std::rethrow_exception(*error);
    }
}
