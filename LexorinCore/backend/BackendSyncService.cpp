#include "BackendSyncService.h"

#include "BackendSyncError.h"
#include "common/CancellationError.h"
#include "common/HttpExchange.h"
#include "common/UrlPath.h"
#include "common/WorkerThread.h"
#include "store/DeckFile.h"

#include <QThreadPool>

#include <QCoroFuture>

BackendSyncService::BackendSyncService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider,
                                       TokenProvider tokenProvider)
    : m_session(session), m_baseURLProvider(std::move(baseURLProvider)),
      m_tokenProvider(std::move(tokenProvider))
{
}

QCoro::Task<void> BackendSyncService::sync(QList<Card> cards, QList<ActivityEvent> activity,
                                           std::stop_token stop)
{
    const std::optional<QUrl> base = m_baseURLProvider();
    if (!UrlPath::isUsableBase(base)) {
        throw BackendSyncError(BackendSyncError::Kind::invalidEndpoint);
    }
    QNetworkRequest request(UrlPath::appending(*base, QStringLiteral("api/v1/snapshot")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    // Reading a secret store can block (D-Bus, an unlock prompt): never on the caller's
    // thread, which is usually the interface thread.
    QFuture<std::optional<QString>> tokenRead =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), m_tokenProvider);
    const std::optional<QString> storedToken = co_await tokenRead;
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    const QString token = storedToken.value_or(QString()).trimmed();
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    const QByteArray snapshot = encodeSnapshot(cards, activity);
    const QByteArray method = "PUT";
    // The answer's body means nothing here: it is dropped unread.
    const HttpExchange::Response response = co_await HttpExchange::send(
        m_session, request, method, snapshot, timeout, std::move(stop), HttpExchange::AnswerBody::dropped);
    if (response.status == 0) {
        throw BackendSyncError(BackendSyncError::Kind::invalidResponse);
    }
    if (response.status < 200 || response.status > 299) {
        throw BackendSyncError::rejected(response.status);
    }
}

QCoro::Task<void> NoOpBackendSyncService::sync(QList<Card>, QList<ActivityEvent>, std::stop_token)
{
    co_return;
}
