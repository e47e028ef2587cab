#include "ApiResponse.h"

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
    if (!contentType.isEmpty()) {
        fields.append(std::pair<QByteArray, QByteArray>("Content-Type", contentType));
    }
    if (status != 204 && status >= 200) {
        fields.append(std::pair<QByteArray, QByteArray>("Content-Length", QByteArray::number(body.size())));
    }
    fields.append(std::pair<QByteArray, QByteArray>("Cache-Control", "no-store"));
    fields.append(std::pair<QByteArray, QByteArray>("Connection", "close"));
    fields.append(extraHeaders);
    return fields;
}

QByteArray ApiResponse::toHttp() const
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headerFields()) {
        text += name + ": " + value + "\r\n";
    }
    text += "\r\n";
    if (status != 204) {
        text += body;
    }
    return text;
}

QByteArray ApiResponse::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}
