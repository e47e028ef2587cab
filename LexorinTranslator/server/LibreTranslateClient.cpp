/*
 * Asks a LibreTranslate-compatible server to translate English text into Russian and checks the
 * answer. translate posts a JSON body to base/translate through HttpExchange::send with the
 * client's timeout and the caller's stop token. It then throws on a non-2xx status, on a missing
 * or blank translatedText, and on a reply that matches the input once both are trimmed and folded.
 */
#include "LibreTranslateClient.h"

#include "LibreTranslateError.h"
#include "common/HttpExchange.h"
#include "common/TextFolding.h"
#include "common/UrlPath.h"

#include <QJsonDocument>
#include <QJsonObject>

LibreTranslateClient::LibreTranslateClient(QNetworkAccessManager* session, QUrl base,
                                           std::chrono::milliseconds timeout)
    : m_session(session), m_base(std::move(base)), m_timeout(timeout)
{
}

QCoro::Task<QString> LibreTranslateClient::translate(QString text, std::stop_token stop) const
{
    QNetworkRequest request(UrlPath::appending(m_base, QStringLiteral("translate")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("lexorin-translator"));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("q"), text},
                                                      {QStringLiteral("source"), QStringLiteral("en")},
                                                      {QStringLiteral("target"), QStringLiteral("ru")},
                                                      {QStringLiteral("format"), QStringLiteral("text")}})
                                .toJson(QJsonDocument::Compact);
    const QByteArray method = "POST";
    const HttpExchange::Response response =
        co_await HttpExchange::send(m_session, request, method, body, m_timeout, std::move(stop));
    // Only 2xx answers are read. Any other status becomes a rejected error that carries the
    // status.
    if (response.status < 200 || response.status > 299) {
        throw LibreTranslateError(LibreTranslateError::Kind::rejected, response.status);
    }
    // Malformed JSON gives a null document whose object() is empty, so the missing field ends up
    // as invalidResponse rather than a parse exception.
    const QJsonValue translated =
        QJsonDocument::fromJson(response.body).object().value(QStringLiteral("translatedText"));
    const QString trimmed = translated.toString().trimmed();
    if (!translated.isString() || trimmed.isEmpty()) {
        throw LibreTranslateError(LibreTranslateError::Kind::invalidResponse);
    }
    // A reply equal to the input after TextFolding::fold counts as untranslated, so giving the
    // input back is not passed off as a translation.
    if (TextFolding::fold(trimmed) == TextFolding::fold(text.trimmed())) {
        throw LibreTranslateError(LibreTranslateError::Kind::untranslated);
    }
    co_return trimmed;
}
