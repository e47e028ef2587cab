/*
 * Uploads one snapshot of all cards and activity to the backend. A call first checks the base
 * address, then reads the bearer header through the token provider, then sends the encoded
 * snapshot as a PUT. Any failure is raised as a BackendSyncError, except failures that come from
 * the bearer read or the exchange itself. The network session is borrowed and shared by every
 * call.
 */
#include "BackendSyncService.h"

#include "BackendBearer.h"
#include "BackendSyncError.h"
#include "common/HttpExchange.h"
#include "common/UrlPath.h"
#include "store/DeckFile.h"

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
    // The address is checked before any token is read, so an unfit endpoint never gets a secret
    // attached.
    if (!UrlPath::mayCarrySecrets(base)) {
        throw BackendSyncError(BackendSyncError::Kind::invalidEndpoint);
    }
    QNetworkRequest request(UrlPath::appending(*base, QStringLiteral("api/v1/snapshot")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    // Without a stored token the upload still goes out, just with no Authorization header.
    const std::optional<QByteArray> bearer = co_await BackendBearer::header(m_tokenProvider, stop);
    if (bearer) {
        request.setRawHeader("Authorization", *bearer);
    }
    const QByteArray snapshot = encodeSnapshot(cards, activity);
    const QByteArray method = "PUT";
    // The answer's body means nothing here: it is dropped unread.
    const HttpExchange::Response response = co_await HttpExchange::send(
        m_session, request, method, snapshot, timeout, std::move(stop), HttpExchange::AnswerBody::dropped);
    // A status of 0 means the exchange produced no HTTP status at all. That case is reported as an
    // unexpected answer, not as a rejection.
    if (response.status == 0) {
        throw BackendSyncError(BackendSyncError::Kind::invalidResponse);
    }
    // Any status outside 200 to 299 is a rejection. For example, 304 or 401 both throw with their
    // own number.
    if (response.status < 200 || response.status > 299) {
        throw BackendSyncError::rejected(response.status);
    }
}

// Returns at once, so every caller's upload counts as done.
QCoro::Task<void> NoOpBackendSyncService::sync(QList<Card>, QList<ActivityEvent>, std::stop_token)
{
    co_return;
}
