#include "HttpRequestHead.h"

namespace {

bool isTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const char c : text) {
        if (!isTokenCharacter(c)) {
            return false;
        }
    }
    return true;
}

// Visible ASCII only: no spaces, controls or bytes above 0x7E in a target.
bool isTargetText(QByteArrayView text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            return false;
        }
    }
    return true;
}

// Field values: tabs and visible characters, and bytes above 0x7F (opaque text).
bool isFieldValue(QByteArrayView text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

HttpRequestHead::Parsed malformed(const char* reason)
{
    HttpRequestHead::Parsed parsed;
    parsed.problem = HttpRequestHead::Problem::malformed;
    parsed.reason = QString::fromLatin1(reason);
    return parsed;
}

} // namespace

QByteArray HttpRequestHead::path() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpRequestHead::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QList<QByteArray> HttpRequestHead::values(QByteArrayView name) const
{
    QList<QByteArray> found;
    for (const auto& [key, value] : headers) {
        if (key == name) {
            found.append(value);
        }
    }
    return found;
}

std::optional<QByteArray> HttpRequestHead::value(QByteArrayView name) const
{
    const QList<QByteArray> found = values(name);
    if (found.size() != 1) {
        return std::nullopt;
    }
    return found.constFirst();
}

HttpRequestHead::Parsed HttpRequestHead::parse(QByteArrayView bytes, qsizetype maxLength)
{
    const QByteArrayView window = bytes.first(std::min(bytes.size(), maxLength));
    const qsizetype end = window.indexOf(QByteArrayView("\r\n\r\n"));
    if (end < 0) {
        Parsed parsed;
        parsed.problem = bytes.size() >= maxLength ? Problem::tooLarge : Problem::incomplete;
        return parsed;
    }
    HttpRequestHead head;
    head.headLength = end + 4;
    const QByteArrayView text = window.first(end + 2); // every line ends with CRLF

    qsizetype lineStart = 0;
    bool firstLine = true;
    while (lineStart < text.size()) {
        const qsizetype lineEnd = text.indexOf(QByteArrayView("\r\n"), lineStart);
        const QByteArrayView line = text.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (line.contains('\r') || line.contains('\n') || line.contains('\0')) {
            return malformed("a bare CR, LF or NUL in the head");
        }
        if (firstLine) {
            firstLine = false;
            const qsizetype firstSpace = line.indexOf(' ');
            const qsizetype lastSpace = line.lastIndexOf(' ');
            if (firstSpace <= 0 || lastSpace == firstSpace) {
                return malformed("the request line is not METHOD TARGET VERSION");
            }
            const QByteArrayView method = line.first(firstSpace);
            const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
            const QByteArrayView version = line.sliced(lastSpace + 1);
            if (!isToken(method)) {
                return malformed("the method is not a token");
            }
            if (target.isEmpty() || target.front() != '/' || !isTargetText(target)) {
                return malformed("the target is not a path starting with '/'");
            }
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                return malformed("only HTTP/1.0 and HTTP/1.1 are spoken here");
            }
            head.method = method.toByteArray();
            head.target = target.toByteArray();
            head.version = version.toByteArray();
            continue;
        }
        if (line.isEmpty() || line.front() == ' ' || line.front() == '\t') {
            return malformed("a folded or empty header line");
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return malformed("a header line without a name");
        }
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (!isToken(name)) {
            return malformed("a header name that is not a token");
        }
        if (!isFieldValue(value)) {
            return malformed("a control character in a header value");
        }
        head.headers.append({name.toByteArray().toLower(), value.toByteArray()});
    }

    const QList<QByteArray> lengths = head.values("content-length");
    if (lengths.size() > 1) {
        return malformed("more than one Content-Length");
    }
    if (lengths.size() == 1) {
        const QByteArray& length = lengths.constFirst();
        if (length.isEmpty() || length.size() > 18) {
            return malformed("Content-Length is not a number");
        }
        for (const char c : length) {
            if (c < '0' || c > '9') {
                return malformed("Content-Length is not a number");
            }
        }
        head.contentLength = length.toLongLong();
    }
    head.chunked = !head.values("transfer-encoding").isEmpty();
    const QList<QByteArray> expectations = head.values("expect");
    for (const QByteArray& expectation : expectations) {
        if (expectation.compare("100-continue", Qt::CaseInsensitive) != 0) {
            return malformed("an expectation other than 100-continue");
        }
        head.expectsContinue = true;
    }
    Parsed parsed;
    parsed.head = std::move(head);
    return parsed;
}
