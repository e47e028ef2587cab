/*
 * Asks the local translation server for one term. The base address is read and checked at each
 * call, then a JSON POST goes to api/v1/translate under it within the 1.2 s timeout. The reply
 * becomes a translation or one of the LocalTranslationError kinds, including noEntry. A
 * translation that came from a different headword is prefixed with that headword.
 */
#include "LocalTranslationService.h"

#include "LocalTranslationError.h"
#include "TranslationInput.h"
#include "common/HttpExchange.h"
#include "common/TextFolding.h"
#include "common/UrlPath.h"

#include <QJsonDocument>
#include <QJsonObject>

LocalTranslationService::LocalTranslationService(QNetworkAccessManager* session,
                                                 BaseURLProvider baseURLProvider)
    : m_session(session), m_baseURLProvider(std::move(baseURLProvider))
{
}

QCoro::Task<QString> LocalTranslationService::translate(QString text, std::stop_token stop)
{
    // Length here counts characters, not the UTF-8 bytes that the DeepL and MyMemory services
    // measure.
    const QString english = TranslationInput::checked(text, TranslationInput::Measure::characters);
    const std::optional<QUrl> base = m_baseURLProvider();
    // An absent or unusable base fails as invalidEndpoint before any request is made.
    if (!UrlPath::isUsableBase(base)) {
        throw LocalTranslationError(LocalTranslationError::Kind::invalidEndpoint);
    }

    QNetworkRequest request(UrlPath::appending(*base, QStringLiteral("api/v1/translate")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    const QByteArray body =
        QJsonDocument(QJsonObject{{QStringLiteral("text"), english}}).toJson(QJsonDocument::Compact);
    const QByteArray method = "POST";
    const HttpExchange::Response response =
        co_await HttpExchange::send(m_session, request, method, body, timeout, std::move(stop));

    if (response.status == 0) {
        throw LocalTranslationError(LocalTranslationError::Kind::invalidResponse);
    }
    // A 404 counts as noEntry only when its whole body arrived and is the translator's JSON error.
    // A 404 page from some other server falls through to unavailable(404).
    if (response.status == 404 && !response.bodyTooLarge && isNoEntryAnswer(response.body)) {
        throw LocalTranslationError(LocalTranslationError::Kind::noEntry);
    }
    if (response.status < 200 || response.status > 299) {
        throw LocalTranslationError::unavailable(response.status);
    }
    // bodyTooLarge matters only for 2xx answers here, because any other status has already been
    // decided above.
    if (response.bodyTooLarge) {
        throw LocalTranslationError(LocalTranslationError::Kind::invalidResponse);
    }
    QString translation = translationFromAnswer(response.body, english);
    co_return translation;
}

QString LocalTranslationService::translationFromAnswer(const QByteArray& body, const QString& english)
{
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonValue translation = answer.value(QStringLiteral("translation"));
    const QString trimmed = translation.toString().trimmed();
    if (!translation.isString() || trimmed.isEmpty()) {
        throw LocalTranslationError(LocalTranslationError::Kind::invalidResponse);
    }
    // Compared after folding: "Apple" answered from "apple" is the word itself.
    const QString headword = answer.value(QStringLiteral("headword")).toString().simplified();
    // With no english (the default argument) or no headword, the plain translation is returned.
    // With english "children", headword "child" and translation "ребёнок", the result is "child →
    // ребёнок".
    if (english.isEmpty() || headword.isEmpty() ||
        TextFolding::fold(headword) == TextFolding::fold(english.simplified())) {
        return trimmed;
    }
    return headword + QStringLiteral(" → ") + trimmed;
}

bool LocalTranslationService::isNoEntryAnswer(const QByteArray& body)
{
    // Any JSON object with a string "error" qualifies, and a body that is not JSON yields false.
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).isString();
}
