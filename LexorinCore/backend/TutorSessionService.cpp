/*
 * Requests a tutor conversation token from the backend. createSession checks the base address and
 * reads the stored secret on the global thread pool. It then POSTs with an empty body and hands a
 * successful body to tokenFromAnswer, which checks that the token is a conversation address. Each
 * step that fails throws a TutorSessionError, except cancellation, which throws CancellationError.
 */
#include "TutorSessionService.h"

#include "TutorSessionError.h"
#include "common/CancellationError.h"
#include "common/HttpExchange.h"
#include "common/UrlPath.h"
#include "common/WorkerThread.h"
#include "tutor/VoiceAgentProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <QCoroFuture>

TutorSessionService::TutorSessionService(QNetworkAccessManager* session, BaseURLProvider baseURLProvider,
                                         TokenProvider tokenProvider)
    : m_session(session), m_baseURLProvider(std::move(baseURLProvider)),
      m_tokenProvider(std::move(tokenProvider))
{
}

QCoro::Task<QString> TutorSessionService::createSession(std::stop_token stop)
{
    const std::optional<QUrl> base = m_baseURLProvider();
    // The address is validated before the secret store is touched, so an unsuitable endpoint never
    // receives the token.
    if (!UrlPath::mayCarrySecrets(base)) {
        throw TutorSessionError(TutorSessionError::Kind::invalidEndpoint);
    }
    QNetworkRequest request(UrlPath::appending(*base, QStringLiteral("api/v1/tutor/session")));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/3.0"));
    // The secret store is read off the caller's thread: it can block.
    QFuture<std::optional<QString>> tokenRead =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), m_tokenProvider);
    // The stop token cannot interrupt the store read itself. A stop requested during the read is
    // honoured right after it, before any request is sent.
    const std::optional<QString> storedToken = co_await tokenRead;
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    // A missing token and a token made only of white space both send the request without an
    // Authorization header. Otherwise surrounding spaces are cut first.
    const QString token = storedToken.value_or(QString()).trimmed();
    if (!token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    }
    const QByteArray method = "POST";
    const QByteArray noBody;
    const HttpExchange::Response response =
        co_await HttpExchange::send(m_session, request, method, noBody, timeout, std::move(stop));
    // The status checks come before the size check. A rejected answer therefore reports its HTTP
    // status even when its body was also too large.
    if (response.status == 0) {
        throw TutorSessionError(TutorSessionError::Kind::invalidResponse);
    }
    if (response.status < 200 || response.status > 299) {
        throw TutorSessionError::rejected(response.status);
    }
    if (response.bodyTooLarge) {
        throw TutorSessionError(TutorSessionError::Kind::invalidResponse);
    }
    QString sessionToken = tokenFromAnswer(response.body);
    co_return sessionToken;
}

QString TutorSessionService::tokenFromAnswer(const QByteArray& body)
{
    // A body that is not a JSON object parses to an empty object. Its "token" value is then
    // undefined and the next check reports missingToken.
    const QJsonValue sessionToken = QJsonDocument::fromJson(body).object().value(QStringLiteral("token"));
    if (!sessionToken.isString() || sessionToken.toString().trimmed().isEmpty()) {
        throw TutorSessionError(TutorSessionError::Kind::missingToken);
    }
    // The token is the signed address of the conversation; anything else cannot open one.
    if (!VoiceAgentProtocol::isConversationUrl(QUrl(sessionToken.toString().trimmed(), QUrl::StrictMode))) {
        throw TutorSessionError(TutorSessionError::Kind::invalidResponse);
    }
    // Validation used the trimmed text, but the value returned is the untrimmed one.
    return sessionToken.toString();
}

QCoro::Task<QString> NoOpTutorSessionService::createSession(std::stop_token)
{
    // The co_return below makes this function a coroutine, so the exception travels inside the
    // returned task instead of leaving the call directly.
    throw TutorSessionError(TutorSessionError::Kind::invalidEndpoint);
    co_return QString();
}
