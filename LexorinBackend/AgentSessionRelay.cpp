/*
 * Validates the voice-agent settings and fetches a signed conversation URL from the service.
 * signedConversationUrl sends a GET with the agent id as a query item and the key in a header,
 * then awaits HttpExchange::send. Each kind of failure becomes an AgentRelayError whose kind,
 * status and timeout flag BackendApi turns into an HTTP status. A URL is returned only when the
 * answer holds a JSON string that VoiceAgentProtocol accepts as a conversation URL.
 */
#include "AgentSessionRelay.h"

#include "BackendError.h"
#include "common/HttpExchange.h"
#include "common/NetworkError.h"
#include "common/UrlPath.h"
#include "tutor/VoiceAgentProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

void AgentSettings::check() const
{
    if (!UrlPath::isUsableBase(apiBase) || (apiBase.scheme() != u"https" && apiBase.scheme() != u"http")) {
        throw BackendError(
            BackendError::Kind::configuration,
            QStringLiteral("the agent API address %1 is not an http(s) address").arg(apiBase.toString()));
    }
    if (apiBase.scheme() == u"http" && !UrlPath::isLoopbackHost(apiBase.host())) {
        throw BackendError(BackendError::Kind::configuration,
                           QStringLiteral("the agent API key would travel in clear text to %1: use https")
                               .arg(apiBase.host()));
    }
}

AgentRelayError::AgentRelayError(Kind kind, const QString& description, int status, bool timedOut)
    : LexorinError(description), m_kind(kind), m_status(status), m_timedOut(timedOut)
{
}

AgentSessionRelay::AgentSessionRelay(QNetworkAccessManager* session, AgentSettings settings,
                                     std::chrono::milliseconds timeout)
    : m_session(session), m_settings(std::move(settings)), m_timeout(timeout)
{
}

QCoro::Task<QString> AgentSessionRelay::signedConversationUrl(std::stop_token stop) const
{
    // The check needs no network: an id or key that is empty after trimming fails here, and
    // BackendApi answers this kind with 503.
    if (!m_settings.isConfigured()) {
        throw AgentRelayError(AgentRelayError::Kind::notConfigured,
                              QStringLiteral("no voice agent is configured on this backend"));
    }
    QUrl url =
        UrlPath::appending(m_settings.apiBase, QStringLiteral("v1/convai/conversation/get-signed-url"));
    QUrlQuery query;
    // The id and key are trimmed as isConfigured trims them, so whitespace around them in the
    // settings never reaches the request.
    query.addQueryItem(QStringLiteral("agent_id"), m_settings.agentId.trimmed());
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("lexorin-backend"));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("xi-api-key", m_settings.apiKey.trimmed().toUtf8());
    HttpExchange::Response response;
    try {
        const QByteArray method = "GET";
        HttpExchange::Response received =
            co_await HttpExchange::send(m_session, request, method, QByteArray(), m_timeout, std::move(stop));
        response = std::move(received);
    } catch (const NetworkError& error) {
        throw AgentRelayError(AgentRelayError::Kind::unreachable,
                              QStringLiteral("the voice-agent service did not answer: ") +
                                  error.description(),
                              0, error.kind() == NetworkError::Kind::timedOut);
    }
    // Any status outside 2xx counts as rejected, including a 3xx redirect, and the error carries
    // that status.
    if (response.status < 200 || response.status > 299) {
        throw AgentRelayError(
            AgentRelayError::Kind::rejected,
            QStringLiteral("the voice-agent service refused (HTTP %1)").arg(response.status),
            response.status);
    }
    // A body that is not a JSON object parses to an empty object, so value gives an undefined
    // value and the isString check below refuses it without throwing.
    const QJsonValue signedUrl =
        QJsonDocument::fromJson(response.body).object().value(QStringLiteral("signed_url"));
    // The learner's client opens only wss://, or ws:// to its own machine (a stand-in).
    const QUrl parsed(signedUrl.toString().trimmed(), QUrl::StrictMode);
    // Both must hold: the value is a JSON string, and its strict parse is a URL VoiceAgentProtocol
    // accepts; a number, null or empty string fails here.
    if (!signedUrl.isString() || !VoiceAgentProtocol::isConversationUrl(parsed)) {
        throw AgentRelayError(AgentRelayError::Kind::invalidAnswer,
                              QStringLiteral("the voice-agent service gave no signed conversation URL"));
    }
    // The trimmed text is returned, the same text that was parsed and checked above.
    co_return signedUrl.toString().trimmed();
}
