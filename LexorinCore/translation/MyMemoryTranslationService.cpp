/*
 * Translates English into Russian with a GET to the configured base URL. The text is
 * percent-encoded into the query beside a fixed language pair, and the exchange is bounded by the
 * class timeout. The HTTP status must be 2xx and the body's own responseStatus must be 200. Only
 * then are three entities decoded in the translated text and the result trimmed.
 */
#include "MyMemoryTranslationService.h"

#include "TranslationError.h"
#include "TranslationInput.h"
#include "common/HttpExchange.h"

#include <QJsonDocument>
#include <QJsonObject>

MyMemoryTranslationService::MyMemoryTranslationService(QNetworkAccessManager* session, QUrl baseURL)
    : m_session(session), m_baseURL(std::move(baseURL))
{
}

QCoro::Task<QString> MyMemoryTranslationService::translate(QString text, std::stop_token stop)
{
    const QString english = TranslationInput::checked(text, TranslationInput::Measure::utf8Bytes);
    // The query is written already encoded: every reserved character of the text,
    // "+" and "&" included, is percent-encoded, so no server can misread it.
    QUrl url = m_baseURL;
    // "rock & roll" becomes q=rock%20%26%20roll, and the literal %7C is the pair separator.
    // StrictMode makes a malformed query leave the URL invalid, which the next check catches.
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(english)) +
                     QStringLiteral("&langpair=en%7Cru&mt=1"),
                 QUrl::StrictMode);
    // A base URL without a scheme is relative and is rejected here, before anything is sent.
    if (!url.isValid() || url.isRelative()) {
        throw TranslationError(TranslationError::Kind::invalidResponse);
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    const QByteArray method = "GET";
    const QByteArray noBody;
    const HttpExchange::Response response =
        co_await HttpExchange::send(m_session, request, method, noBody, timeout, std::move(stop));

    if (response.status == 0) {
        throw TranslationError(TranslationError::Kind::invalidResponse);
    }
    if (response.status < 200 || response.status > 299) {
        // Only the HTTP status goes into this error; the body's responseStatus is checked
        // separately below.
        throw TranslationError::serviceRejected(response.status);
    }
    if (response.bodyTooLarge) {
        throw TranslationError(TranslationError::Kind::invalidResponse);
    }
    QString translation = translationFromAnswer(response.body);
    co_return translation;
}

QString MyMemoryTranslationService::translationFromAnswer(const QByteArray& body)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue serviceStatus = answer.value(QStringLiteral("responseStatus"));
    const QJsonValue translated =
        answer.value(QStringLiteral("responseData")).toObject().value(QStringLiteral("translatedText"));
    // responseStatus must be a JSON number with no fraction: 200 passes, while 200.5 or the string
    // "200" is invalid.
    const bool integralStatus =
        serviceStatus.isDouble() && serviceStatus.toDouble() == double(serviceStatus.toInteger());
    if (!integralStatus || !translated.isString()) {
        throw TranslationError(TranslationError::Kind::invalidResponse);
    }
    if (serviceStatus.toInteger() != 200) {
        // A well-formed body whose status is not 200, such as 403, is a rejection carrying that
        // number even though HTTP reported success.
        throw TranslationError::serviceRejected(serviceStatus.toInteger());
    }
    // Only these three entities are decoded, in this order, each in one pass.
    QString translation = translated.toString();
    // "&amp;" is decoded last, so "&amp;quot;" becomes "&quot;" and is never decoded a second time
    // into a quote.
    translation.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    translation.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    translation.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    translation = translation.trimmed();
    // A text that is empty or only whitespace after decoding is reported as emptyTranslation,
    // which is kept apart from a malformed answer.
    if (translation.isEmpty()) {
        throw TranslationError(TranslationError::Kind::emptyTranslation);
    }
    return translation;
}
