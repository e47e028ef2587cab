/*
 * Builds the Authorization value. The token is read on a global-pool thread, the coroutine resumes
 * on arrival, a stop request then raises CancellationError, and a blank token yields no header.
 */
#include "BackendBearer.h"

#include "common/CancellationError.h"
#include "common/WorkerThread.h"

#include <QThreadPool>

#include <QCoroFuture>

QCoro::Task<std::optional<QByteArray>> BackendBearer::header(TokenProvider provider, std::stop_token stop)
{
    QFuture<std::optional<QString>> tokenRead =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), std::move(provider));
    const std::optional<QString> storedToken = co_await tokenRead;
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    // A missing token and a whitespace-only one both end up empty, so neither sends a header.
    const QString token = storedToken.value_or(QString()).trimmed();
    if (token.isEmpty()) {
        co_return std::nullopt;
    }
    co_return "Bearer " + token.toUtf8();
}
