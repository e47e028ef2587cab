/*
 * Translates one English text into Russian through DeepL. The key is read off the caller's thread,
 * and a JSON POST with optional context is built and sent within the class timeout. The answer's
 * status and body then become either a translation or a DeepLTranslationError. translate uses the
 * static helpers only after the status checks, to pick the host and to parse bodies.
 */
#include "DeepLTranslationService.h"

#include "DeepLTranslationError.h"
#include "TranslationInput.h"
#include "common/CancellationError.h"
#include "common/HttpExchange.h"
#include "common/WorkerThread.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include <QCoroFuture>

DeepLTranslationService::DeepLTranslationService(QNetworkAccessManager* session,
                                                 APIKeyProvider apiKeyProvider,
                                                 ContextProvider contextProvider,
                                                 std::optional<QUrl> endpointOverride)
    : m_session(session), m_apiKeyProvider(std::move(apiKeyProvider)),
      m_contextProvider(std::move(contextProvider)), m_endpointOverride(std::move(endpointOverride))
{
}

QUrl DeepLTranslationService::endpointForKey(const QString& trimmedKey)
{
    // A key "abc:fx" goes to the free host. "abc" and "abc:FX" go to the paid host, because
    // endsWith is case-sensitive by default.
    return trimmedKey.endsWith(QStringLiteral(":fx"))
               ? QUrl(QStringLiteral("https://api-free.deepl.com/v2/translate"))
               : QUrl(QStringLiteral("https://api.deepl.com/v2/translate"));
}

QCoro::Task<QString> DeepLTranslationService::translate(QString text, std::stop_token stop)
{
    // Length is measured here in UTF-8 bytes, unlike the local service, which counts characters.
    const QString english = TranslationInput::checked(text, TranslationInput::Measure::utf8Bytes);
    // Reading a keyring can block on D-Bus: never on the caller's thread.
    QFuture<std::optional<QString>> keyRead =
        runOnWorkerThread<std::optional<QString>>(*QThreadPool::globalInstance(), m_apiKeyProvider);
    // A stop is checked only once the worker's read has finished, so the keyring read itself is
    // never interrupted.
    const std::optional<QString> storedKey = co_await keyRead;
    if (stop.stop_requested()) {
        throw CancellationError();
    }
    // An absent key and a key of only whitespace both fail as missingAPIKey before any request is
    // made.
    const QString key = storedKey.value_or(QString()).trimmed();
    if (key.isEmpty()) {
        throw DeepLTranslationError(DeepLTranslationError::Kind::missingAPIKey);
    }

    // "text" is sent as an array of one element, and translationFromAnswer reads back only the
    // first translation.
    QJsonObject body{
        {QStringLiteral("text"), QJsonArray{english}},
        {QStringLiteral("source_lang"), QStringLiteral("EN")},
        {QStringLiteral("target_lang"), QStringLiteral("RU")},
        {QStringLiteral("model_type"), QStringLiteral("prefer_quality_optimized")},
    };
    // A context that is empty or only whitespace is left out of the body entirely.
    const QString context = m_contextProvider().trimmed();
    if (!context.isEmpty()) {
        body.insert(QStringLiteral("context"), context);
    }
    // An override replaces the whole URL, so the ":fx" host choice applies only when there is
    // none.
    QNetworkRequest request(m_endpointOverride.value_or(endpointForKey(key)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Lexorin/2.0"));
    // The header carries the trimmed key, so whitespace around the stored key never reaches DeepL.
    request.setRawHeader("Authorization", "DeepL-Auth-Key " + key.toUtf8());
    const HttpExchange::Response response = co_await HttpExchange::send(
        m_session, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact), timeout,
        std::move(stop));

    // Status 0 means no HTTP answer was obtained, and it is reported as invalidResponse rather
    // than as a rejection.
    if (response.status == 0) {
        throw DeepLTranslationError(DeepLTranslationError::Kind::invalidResponse);
    }
    // The status is checked before bodyTooLarge, so a non-2xx answer is a rejection even when its
    // body was too large. rejectionMessage then gets the body as returned.
    if (response.status < 200 || response.status > 299) {
        throw DeepLTranslationError::serviceRejected(response.status, rejectionMessage(response.body));
    }
    if (response.bodyTooLarge) {
        throw DeepLTranslationError(DeepLTranslationError::Kind::invalidResponse);
    }
    QString translation = translationFromAnswer(response.body);
    co_return translation;
}

// A body that is not a JSON object, or that has no string "message", yields an empty string, which
// describe replaces with the status text.
QString DeepLTranslationService::rejectionMessage(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString();
}

QString DeepLTranslationService::translationFromAnswer(const QByteArray& body)
{
    const QJsonValue translations =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("translations"));
    const QJsonArray list = translations.toArray();
    const QJsonValue translated =
        list.isEmpty() ? QJsonValue() : list.first().toObject().value(QStringLiteral("text"));
    const QString trimmed = translated.toString().trimmed();
    // Every check waits until here because toArray, toObject and toString give empty values for
    // wrong types. For example, {"translations":[{"text":"  "}]} fails only on the empty trimmed
    // text.
    if (!translations.isArray() || list.isEmpty() || !translated.isString() || trimmed.isEmpty()) {
        throw DeepLTranslationError(DeepLTranslationError::Kind::invalidResponse);
    }
    return trimmed;
}
