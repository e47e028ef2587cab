/*
 * Turns raw request bytes into HttpRequest values and HttpResponse values into wire bytes.
 * HttpRequestReader::read looks only at the front of a buffer and reports one of three results:
 * incomplete; a whole request together with the bytes it used; or a failure carrying an error
 * response already marked to close. HttpConnection removes the consumed bytes and calls read
 * again, so requests sent back to back are read one after another. serialized always writes a JSON
 * content type, a Content-Length taken from the body and no-store caching, then any extra headers
 * and a Connection header.
 */
#include "HttpMessage.h"

#include "common/HttpReasonPhrase.h"

#include <QJsonDocument>
#include <QJsonObject>

// Returns the first header with this name, or an empty array. Stored names are lower case, so the
// caller must pass a lower-case name, and an absent header looks the same as an empty one.
QByteArray HttpRequest::header(const QByteArray& lowerCaseName) const
{
    for (const auto& [name, value] : headers) {
        if (name == lowerCaseName) {
            return value;
        }
    }
    return {};
}

HttpResponse HttpResponse::json(int status, const QByteArray& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

// The message goes through QJsonDocument, so quotes and control characters in it are escaped.
HttpResponse HttpResponse::error(int status, const QString& message)
{
    return json(
        status,
        QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact));
}

// For example, status 404 with body {"error":"x"} writes "Content-Length: 13". The length stays
// that of the full body even when withBody is false, as a HEAD answer needs.
QByteArray HttpResponse::serialized(bool keepAlive, bool withBody) const
{
    QByteArray wire = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReasonPhrase(status) + "\r\n";
    wire += "Content-Type: application/json; charset=utf-8\r\n";
    wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    wire += "Cache-Control: no-store\r\n";
    for (const auto& [name, value] : headers) {
        wire += name + ": " + value + "\r\n";
    }
    // A response with close set announces close even to a keep-alive client. HttpConnection uses
    // the same flag to decide whether to shut the connection.
    wire += keepAlive && !close ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    wire += "\r\n";
    if (withBody) {
        wire += body;
    }
    return wire;
}

namespace {

// close is set so the connection ends after the error is sent, since the rest of the buffer cannot
// be trusted to start a new request.
HttpRequestReader::Result failure(int status, const QString& message)
{
    HttpRequestReader::Result result;
    result.kind = HttpRequestReader::Result::Kind::failure;
    HttpResponse response = HttpResponse::error(status, message);
    response.close = true;
    result.failure = response;
    return result;
}

// Accepts letters, digits and the listed punctuation. An empty name is not a token.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace

HttpRequestReader::Result HttpRequestReader::read(const QByteArray& buffer) const
{
    // Blank lines before a request are allowed and skipped.
    qsizetype start = 0;
    // Skipping stops at the first byte that is not part of a CRLF pair. A lone trailing "\r" is
    // left in place until more bytes arrive.
    while (start + 1 < buffer.size() && buffer[start] == '\r' && buffer[start + 1] == '\n') {
        start += 2;
    }
    // The search starts after the skipped blank lines, so those lines do not count toward
    // headerLimit.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n", start);
    if (headerEnd < 0) {
        // With no header end yet, more than headerLimit bytes is refused with 431 instead of
        // waiting for more. Otherwise the default Result reports incomplete.
        if (buffer.size() - start > m_limits.headerLimit) {
            return failure(431, QStringLiteral("request headers are too large"));
        }
        return {};
    }
    if (headerEnd - start > m_limits.headerLimit) {
        return failure(431, QStringLiteral("request headers are too large"));
    }
    // Slicing to headerEnd + 2 keeps the last header's CRLF, so every line keeps its '\r' after
    // splitting on '\n'. For example, "GET / HTTP/1.1\r\nHost: a\r\n" splits into three pieces,
    // and the empty third piece is removed.
    QList<QByteArray> lines = buffer.sliced(start, headerEnd + 2 - start).split('\n');
    lines.removeLast(); // after the last line's CRLF
    // Splitting on single spaces means a doubled space yields an empty part and not three parts. A
    // target that does not start with '/' is refused.
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine[0]) || !requestLine[1].startsWith('/')) {
        return failure(400, QStringLiteral("malformed request line"));
    }
    const QByteArray& version = requestLine[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return failure(505, QStringLiteral("only HTTP/1.1 and HTTP/1.0 are served"));
    }

    Result result;
    HttpRequest& request = result.request;
    request.method = requestLine[0];
    const QByteArray& target = requestLine[1];
    // Only the first '?' separates path from query; neither part is decoded here.
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.first(question);
    request.query = question < 0 ? QByteArray() : target.sliced(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (!line.endsWith('\r')) {
            return failure(400, QStringLiteral("header lines must end with CRLF"));
        }
        line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0 means an empty name. A space before the colon makes the name fail
        // the token check.
        if (colon <= 0 || !isToken(line.first(colon))) {
            return failure(400, QStringLiteral("malformed header line"));
        }
        request.headers.append({line.first(colon).toLower(), line.sliced(colon + 1).trimmed()});
    }

    const QByteArray connection = request.header("connection").toLower();
    // An HTTP/1.1 connection stays open unless Connection contains "close"; an HTTP/1.0 connection
    // stays open only with "keep-alive". Both checks are substring tests on the lower-cased value.
    request.keepAlive =
        version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    // Any Transfer-Encoding is refused, so a body length can only come from Content-Length.
    if (!request.header("transfer-encoding").isEmpty()) {
        return failure(411, QStringLiteral("a body must come with Content-Length, not chunked"));
    }
    qsizetype bodyLength = 0;
    int lengthHeaders = 0;
    for (const auto& [name, value] : request.headers) {
        if (name != "content-length") {
            continue;
        }
        ++lengthHeaders;
        bool ok = false;
        const qlonglong length = value.toLongLong(&ok);
        // The explicit digit check refuses any value that toLongLong would accept but that is not
        // plain decimal digits, such as one with a sign.
        if (!ok || length < 0 || value.isEmpty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return failure(400, QStringLiteral("malformed Content-Length"));
        }
        // This refusal comes as soon as the headers are complete, before any body byte has to
        // arrive.
        if (length > m_limits.bodyLimit) {
            return failure(413, QStringLiteral("the body is larger than %1 bytes").arg(m_limits.bodyLimit));
        }
        // Repeated Content-Length headers pass only if they agree. "5" and "5" is accepted; "5"
        // and "6" gives 400.
        if (lengthHeaders > 1 && length != bodyLength) {
            return failure(400, QStringLiteral("conflicting Content-Length headers"));
        }
        bodyLength = qsizetype(length);
    }
    const qsizetype bodyStart = headerEnd + 4;
    // The headers parsed, but the body is not all here yet. The result stays incomplete and tells
    // whether the client waits for "100 Continue".
    if (buffer.size() - bodyStart < bodyLength) {
        Result waiting;
        waiting.expectsContinue = request.header("expect").toLower() == "100-continue";
        return waiting;
    }
    request.body = buffer.sliced(bodyStart, bodyLength);
    result.kind = Result::Kind::request;
    // consumed covers skipped blank lines, the headers, the blank line and the body. For "GET /
    // HTTP/1.1\r\n\r\n", headerEnd is 14, so bodyStart and consumed are 18. Any bytes after that
    // belong to the next request.
    result.consumed = bodyStart + bodyLength;
    return result;
}
