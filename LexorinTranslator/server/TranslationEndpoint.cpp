/*
 * Routes the server's requests to translation and health. POST /api/v1/translate checks the JSON
 * body, tries the dictionaries first and then the optional LibreTranslate client. Each failure it
 * catches becomes an {"error"} answer with a fitting status. GET or HEAD /health reports the
 * loaded dictionaries and whether LibreTranslate is configured.
 */
#include "TranslationEndpoint.h"

#include "LibreTranslateError.h"
#include "common/CancellationError.h"
#include "common/Graphemes.h"
#include "common/NetworkError.h"
#include "dictd/DictionaryError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(translatorLog, "lexorin.translator")

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The Allow header lists the methods the path accepts, alongside the 405 answer.
HttpResponse methodNotAllowed(const QByteArray& allowed)
{
    HttpResponse response =
        HttpResponse::error(405, QStringLiteral("use %1 here").arg(QString::fromLatin1(allowed)));
    response.headers.append({"Allow", allowed});
    return response;
}

} // namespace

TranslationEndpoint::TranslationEndpoint(DictionaryTranslator& translator,
                                         std::optional<LibreTranslateClient> libreTranslate)
    : m_translator(translator), m_libreTranslate(std::move(libreTranslate))
{
}

QCoro::Task<HttpResponse> TranslationEndpoint::handle(HttpRequest request, std::stop_token stop)
{
    // Paths match exactly. The query was already split off by the reader, so it does not matter
    // here, but a trailing slash leads to 404.
    if (request.path == "/api/v1/translate") {
        if (request.method != "POST") {
            co_return methodNotAllowed("POST");
        }
        HttpResponse response = co_await translate(std::move(request), std::move(stop));
        co_return response;
    }
    if (request.path == "/health") {
        if (request.method != "GET" && request.method != "HEAD") {
            co_return methodNotAllowed("GET, HEAD");
        }
        // HEAD gets the same response; HttpConnection writes it without the body.
        co_return health();
    }
    co_return HttpResponse::error(404,
                                  QStringLiteral("no such endpoint; POST /api/v1/translate or GET /health"));
}

// Reads only the loaded dictionaries and whether a LibreTranslate client was given. The
// LibreTranslate server itself is not contacted.
HttpResponse TranslationEndpoint::health() const
{
    QJsonArray dictionaries;
    for (const DictionaryTranslator::Source& source : m_translator.sources()) {
        dictionaries.append(QJsonObject{{QStringLiteral("name"), source.dictionary->name()},
                                        {QStringLiteral("headwords"), source.dictionary->headwordCount()}});
    }
    return HttpResponse::json(200,
                              compact({{QStringLiteral("status"), QStringLiteral("ok")},
                                       {QStringLiteral("dictionaries"), dictionaries},
                                       {QStringLiteral("libretranslate"), m_libreTranslate.has_value()}}));
}

QCoro::Task<HttpResponse> TranslationEndpoint::translate(HttpRequest request, std::stop_token stop)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(request.body, &parseError);
    // Both malformed JSON and valid JSON whose top level is not an object are refused with 400.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        co_return HttpResponse::error(400,
                                      QStringLiteral("the body must be a JSON object {\"text\": \"...\"}"));
    }
    const QJsonValue value = document.object().value(QStringLiteral("text"));
    if (!value.isString()) {
        co_return HttpResponse::error(400, QStringLiteral("\"text\" must be a string"));
    }
    // The trimmed text is what gets measured, looked up and sent on.
    const QString text = value.toString().trimmed();
    if (text.isEmpty()) {
        co_return HttpResponse::error(400, QStringLiteral("\"text\" is blank"));
    }
    // The length limit is checked against Graphemes::count, not against the QString length.
    if (Graphemes::count(text) > maximumCharacters) {
        co_return HttpResponse::error(
            413, QStringLiteral("\"text\" is longer than %1 characters").arg(maximumCharacters));
    }

    std::optional<DictionaryTranslator::Translation> found;
    try {
        // A dictionary read failure is logged in full and answered with a generic 500. It does not
        // fall back to LibreTranslate.
        found = m_translator.translate(text);
    } catch (const DictionaryError& error) {
        qCWarning(translatorLog).noquote() << error.description();
        co_return HttpResponse::error(500, QStringLiteral("a dictionary cannot be read"));
    }
    if (found) {
        co_return HttpResponse::json(200, compact({{QStringLiteral("translation"), found->text},
                                                   {QStringLiteral("source"), found->dictionary},
                                                   {QStringLiteral("headword"), found->headword}}));
    }
    // Without a LibreTranslate client, a dictionary miss ends here with 404.
    if (!m_libreTranslate) {
        co_return HttpResponse::error(404, QStringLiteral("no translation found"));
    }

    // 502 stays for the rejected and invalidResponse cases; only untranslated and network errors
    // change it.
    int status = 502;
    QString message;
    try {
        // A successful translation returns from inside the try. Only a caught error falls through
        // to the answer below.
        const QString translated = co_await m_libreTranslate->translate(text, std::move(stop));
        co_return HttpResponse::json(200,
                                     compact({{QStringLiteral("translation"), translated},
                                              {QStringLiteral("source"), QStringLiteral("libretranslate")}}));
    } catch (const LibreTranslateError& error) {
        switch (error.kind()) {
        case LibreTranslateError::Kind::untranslated:
            status = 404;
            message = QStringLiteral("no translation found");
            break;
        case LibreTranslateError::Kind::rejected:
            message = QStringLiteral("LibreTranslate answered HTTP %1").arg(error.status());
            break;
        case LibreTranslateError::Kind::invalidResponse:
            message = QStringLiteral("LibreTranslate answered without a translation");
            break;
        }
    } catch (const NetworkError& error) {
        // A time-out maps to 504; every other NetworkError maps to 502.
        status = error.kind() == NetworkError::Kind::timedOut ? 504 : 502;
        message = error.kind() == NetworkError::Kind::timedOut
                      ? QStringLiteral("LibreTranslate did not answer in time")
                      : QStringLiteral("LibreTranslate is unreachable");
    } catch (const CancellationError&) {
        status = 499; // the client went away; nobody reads this
        message = QStringLiteral("cancelled");
    }
    // Only reached after one of the catch branches above. Any other exception leaves the
    // coroutine, and HttpConnection::answer turns it into a 500.
    co_return HttpResponse::error(status, message);
}
