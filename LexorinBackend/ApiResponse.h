#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

// One answer of the backend: a status, a body and its type, and any extra headers.
// Every answer closes its connection (one request per connection, so every request
// passes the gate that caps what is read) and is never cached.
struct ApiResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> extraHeaders;

    static ApiResponse json(int status, const QJsonObject& object);
    static ApiResponse rawJson(int status, QByteArray body);
    // {"error": message}
    static ApiResponse error(int status, const QString& message);
    static ApiResponse noContent();

    // The header fields written for this answer (Content-Length included).
    QList<std::pair<QByteArray, QByteArray>> headerFields() const;
    // The whole answer as HTTP/1.1 text, for answers given before Qt HTTP Server
    // takes the connection.
    QByteArray toHttp() const;
    // The status line and header fields, up to and with the empty line.
    QByteArray headHttp() const;
};
