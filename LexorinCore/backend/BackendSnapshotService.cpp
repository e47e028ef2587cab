/*
 * Fetches the backend's snapshot list and single snapshots with GET requests and turns the answers
 * into checked values. Both public calls go through get, which builds the URL from the base
 * provider and attaches the bearer header when a token exists. It then sends through HttpExchange
 * with a per-call timeout and body limit, and maps unusable answers and non-2xx statuses to
 * BackendSyncError. Any malformed part fails the whole call with invalidResponse rather than
 * giving a partial result.
 */
#include "BackendSnapshotService.h"

#include "BackendSyncError.h"
#include "common/HttpExchange.h"
#include "common/UrlPath.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

// A whole number in a JSON answer, nothing for anything else.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // The bound 9e15 stays below 2^53, so every accepted double is an exact integer. The
    // round-trip cast rejects fractions: 3.5 casts to 3, and 3.0 != 3.5.
    if (number < 0 || number > 9e15 || number != static_cast<double>(static_cast<qint64>(number))) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}

std::optional<BackendSnapshotVersion> versionFrom(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const std::optional<qint64> version = wholeNumber(object.value(QStringLiteral("version")));
    const std::optional<qint64> cards = wholeNumber(object.value(QStringLiteral("cardCount")));
    const std::optional<qint64> events = wholeNumber(object.value(QStringLiteral("eventCount")));
    const QDateTime storedAt =
        QDateTime::fromString(object.value(QStringLiteral("storedAt")).toString(), Qt::ISODate);
    // An entry missing any field, or with an unparsable storedAt, is rejected as a whole.
    if (!version || !cards || !events || !storedAt.isValid()) {
        return std::nullopt;
    }
    return BackendSnapshotVersion{*version, storedAt.toUTC(), *cards, *events};
}

} // namespace

BackendSnapshotService::BackendSnapshotService(QNetworkAccessManager* session,
                                               BaseURLProvider baseURLProvider,
                                               BackendBearer::TokenProvider tokenProvider)
    : m_session(session), m_baseURLProvider(std::move(baseURLProvider)),
      m_tokenProvider(std::move(tokenProvider))
{
}

QCoro::Task<QList<BackendSnapshotVersion>> BackendSnapshotService::versions(std::stop_token stop)
{
    const QByteArray body = co_await get(QStringLiteral("api/v1/snapshots"), QString(), listTimeout,
                                         HttpExchange::maximumBodyBytes, std::move(stop));
    // A body that is no JSON object yields an undefined value here, so non-JSON answers also fail
    // the isArray test.
    const QJsonValue list = QJsonDocument::fromJson(body).object().value(QStringLiteral("versions"));
    if (!list.isArray()) {
        throw BackendSyncError(BackendSyncError::Kind::invalidResponse);
    }
    QList<BackendSnapshotVersion> versions;
    // A single bad entry fails the entire list, so callers never see a partial version history.
    for (const QJsonValue& entry : list.toArray()) {
        const std::optional<BackendSnapshotVersion> version = versionFrom(entry);
        if (!version) {
            throw BackendSyncError(BackendSyncError::Kind::invalidResponse);
        }
        versions.append(*version);
    }
    co_return versions;
}

QCoro::Task<DeckFile> BackendSnapshotService::snapshot(std::optional<qint64> version, std::stop_token stop)
{
    // Without a version the query stays empty, and the request asks for the current snapshot.
    const QString query = version ? QStringLiteral("version=%1").arg(*version) : QString();
    const QByteArray body = co_await get(QStringLiteral("api/v1/snapshot"), query, snapshotTimeout,
                                         maximumSnapshotBytes, std::move(stop));
    std::optional<DeckFile> deck = decodeSnapshot(body);
    if (!deck) {
        throw BackendSyncError(BackendSyncError::Kind::invalidResponse);
    }
    co_return std::move(*deck);
}

QCoro::Task<QByteArray> BackendSnapshotService::get(QString path, QString query,
                                                    std::chrono::milliseconds timeout, qint64 bodyLimit,
                                                    std::stop_token stop)
{
    const std::optional<QUrl> base = m_baseURLProvider();
    // The address is checked before the token is read, so an address that fails mayCarrySecrets
    // never receives the token.
    if (!UrlPath::mayCarrySecrets(base)) {
        throw BackendSyncError(BackendSyncError::Kind::invalidEndpoint);
    }
    QUrl url = UrlPath::appending(*base, path);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    const std::optional<QByteArray> bearer = co_await BackendBearer::header(m_tokenProvider, stop);
    if (bearer) {
        request.setRawHeader("Authorization", *bearer);
    }
    const QByteArray method = "GET";
    const HttpExchange::Response response =
        co_await HttpExchange::send(m_session, request, method, QByteArray(), timeout, std::move(stop),
                                    HttpExchange::AnswerBody::kept, bodyLimit);
    // A zero status and an oversized body are both treated as an answer that cannot be used, not
    // as a rejection.
    if (response.status == 0 || response.bodyTooLarge) {
        throw BackendSyncError(BackendSyncError::Kind::invalidResponse);
    }
    // Any status outside 200–299 becomes a rejection carrying that status, e.g. 404, which the CLI
    // pull turns into its own message.
    if (response.status < 200 || response.status > 299) {
        throw BackendSyncError::rejected(response.status);
    }
    co_return response.body;
}
