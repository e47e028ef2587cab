/*
 * Builds backend answers and renders them as HTTP/1.1 text. The factories fill in status, type and
 * body. headerFields derives the standard fields from these and appends extraHeaders last, and
 * headHttp writes the status line followed by those fields.
 */
#include "ApiResponse.h"

#include "common/HttpReasonPhrase.h"

#include <QJsonDocument>

ApiResponse ApiResponse::json(int status, const QJsonObject& object)
{
    return rawJson(status, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

ApiResponse ApiResponse::rawJson(int status, QByteArray body)
{
    ApiResponse response;
    response.status = status;
    response.contentType = "application/json";
    response.body = std::move(body);
    return response;
}

ApiResponse ApiResponse::error(int status, const QString& message)
{
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

ApiResponse ApiResponse::noContent()
{
    ApiResponse response;
    response.status = 204;
    return response;
}

QList<std::pair<QByteArray, QByteArray>> ApiResponse::headerFields() const
{
    QList<std::pair<QByteArray, QByteArray>> fields;
    // An answer with no type, such as noContent, sends no Content-Type field.
    if (!contentType.isEmpty()) {
        fields.append(std::pair<QByteArray, QByteArray>("Content-Type", contentType));
    }
    // Content-Length is left out for 204 and for 1xx statuses, which carry no body; any other
    // answer states its length, so a 3-byte body gives Content-Length: 3.
    if (status != 204 && status >= 200) {
        fields.append(std::pair<QByteArray, QByteArray>("Content-Length", QByteArray::number(body.size())));
    }
    fields.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    fields.append(std::pair<QByteArray, QByteArray>("Connection", "close"));
    // Extra headers follow the standard ones and are not checked against them, so a repeated name
    // is written twice.
    fields.append(extraHeaders);
    return fields;
}

QByteArray ApiResponse::headHttp() const
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headerFields()) {
        text += name + ": " + value + "\r\n";
    }
    return text + "\r\n";
}

QByteArray ApiResponse::toHttp() const
{
    // A 204 is written without its body even when one was set, matching the missing
    // Content-Length.
    return status == 204 ? headHttp() : headHttp() + body;
}
