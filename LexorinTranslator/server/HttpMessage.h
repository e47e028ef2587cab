#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// One HTTP/1.1 request as the server reads it.
struct HttpRequest {
    QByteArray method;
    QByteArray path;                                  // the target without its query
    QByteArray query;                                 // after "?", without it
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool keepAlive = true;

    QByteArray header(const QByteArray& lowerCaseName) const;
};

// One answer: a status and a JSON body.
struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // extra headers
    bool close = false;                               // close the connection after it

    static HttpResponse json(int status, const QByteArray& body);
    // {"error": message}
    static HttpResponse error(int status, const QString& message);

    // The whole message on the wire; an answer to HEAD has the headers only.
    QByteArray serialized(bool keepAlive, bool withBody = true) const;
};

// Reads requests from the bytes a connection received, within limits: the request
// line and headers at most `headerLimit` bytes, a body at most `bodyLimit` bytes
// (declared by Content-Length; a chunked body is refused). The verdict on an oversized
// body comes as soon as its headers are complete, before any of it is read.
class HttpRequestReader {
public:
    struct Limits {
        qsizetype headerLimit = 16 * 1024;
        qsizetype bodyLimit = 64 * 1024;
    };

    struct Result {
        enum class Kind { incomplete, request, failure } kind = Kind::incomplete;
        HttpRequest request;                 // kind request
        std::optional<HttpResponse> failure; // kind failure: the answer to send before closing
        bool expectsContinue = false;        // kind incomplete: the headers are in and ask for "100 Continue"
        qsizetype consumed = 0;              // bytes of the buffer the request took
    };

    explicit HttpRequestReader(Limits limits) : m_limits(limits) {}

    // Looks at the start of `buffer` for one whole request.
    Result read(const QByteArray& buffer) const;

    // How many bytes to hold at most while waiting for one request.
    qsizetype capacity() const { return m_limits.headerLimit + m_limits.bodyLimit; }

private:
    Limits m_limits;
};
