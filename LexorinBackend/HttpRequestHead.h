#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The head of one HTTP/1.x request (request line and header fields), read before
// any of its body so a request can be refused without reading the body. Strict:
// CRLF line ends, origin-form targets, no folded lines, at most one Content-Length,
// names and values without control characters.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;                                // path and query as sent
    QByteArray version;                               // "HTTP/1.1" or "HTTP/1.0"
    QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case, values trimmed
    qsizetype headLength = 0;                         // bytes up to and including the blank line

    QByteArray path() const;
    QByteArray query() const;

    // The values of a header, in order.
    QList<QByteArray> values(QByteArrayView name) const;
    // The one value of a header; nothing when absent or repeated.
    std::optional<QByteArray> value(QByteArrayView name) const;

    // The declared body length: 0 without Content-Length.
    qint64 contentLength = 0;
    bool chunked = false; // a Transfer-Encoding was sent (this server wants Content-Length)
    bool expectsContinue = false;

    enum class Problem { none, incomplete, tooLarge, malformed };
    struct Parsed;

    // Reads a head from the start of `bytes`. `incomplete` while the blank line has
    // not arrived within `maxLength` bytes, `tooLarge` once it cannot.
    static Parsed parse(QByteArrayView bytes, qsizetype maxLength);
};

struct HttpRequestHead::Parsed {
    Problem problem = Problem::none;
    HttpRequestHead head;
    QString reason; // for malformed heads
};
