/*
 * Checks HttpRequestHead::parse on raw request bytes under a maximum head length. One case reads a
 * whole head field by field, a table of heads each expects one Problem, and a last case looks at
 * the framing flags and repeated headers. Each case passes the bytes and the limit to parse and
 * inspects the Parsed it returns. Its problem says whether the head is complete, incomplete, too
 * large or malformed, its reason explains a malformed head, and its head holds the request line,
 * the headers and the framing values.
 */
#include "HttpRequestHead.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Registers Problem with the meta-type system so addColumn and QFETCH can carry it as a table
// column; without it the data-driven test does not compile.
Q_DECLARE_METATYPE(HttpRequestHead::Problem)

class HttpRequestHeadTest : public QObject {
    Q_OBJECT

private slots:
    void readsAWholeHead()
    {
        // The body stays in the buffer after the blank line so the test can show where the head
        // ends; the Authorization value has spaces on both sides and X-Empty has no value at all.
        const QByteArray bytes = "PUT /api/v1/snapshot?version=3 HTTP/1.1\r\n"
                                 "Host: 127.0.0.1:8788\r\n"
                                 "Authorization:   Bearer abc  \r\n"
                                 "Content-Length: 27\r\n"
                                 "X-Empty:\r\n"
                                 "\r\n"
                                 "{\"cards\":[],\"activity\":[]}";
        const HttpRequestHead::Parsed parsed = HttpRequestHead::parse(bytes, 16384);
        QCOMPARE(parsed.problem, HttpRequestHead::Problem::none);
        const HttpRequestHead& head = parsed.head;
        QCOMPARE(head.method, "PUT"_ba);
        QCOMPARE(head.target, "/api/v1/snapshot?version=3"_ba);
        // path and query split the target at the question mark: "/api/v1/snapshot?version=3" gives
        // "/api/v1/snapshot" and "version=3".
        QCOMPARE(head.path(), "/api/v1/snapshot"_ba);
        QCOMPARE(head.query(), "version=3"_ba);
        QCOMPARE(head.version, "HTTP/1.1"_ba);
        // Lookup by a lower-case name finds a mixed-case header and returns the value without its
        // surrounding spaces; an empty value comes back as present but empty, not as nullopt.
        QCOMPARE(head.value("authorization"), std::optional<QByteArray>("Bearer abc"));
        QCOMPARE(head.value("x-empty"), std::optional<QByteArray>(""));
        QCOMPARE(head.contentLength, 27);
        // headLength covers the whole head through the closing blank line, so it equals the offset
        // of the body's first byte, the opening brace.
        QCOMPARE(head.headLength, bytes.indexOf('{'));
        QVERIFY(!head.chunked);
        QVERIFY(!head.expectsContinue);
    }

    void judgesHeads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<HttpRequestHead::Problem>("problem");

        using P = HttpRequestHead::Problem;
        const qsizetype roomy = 16384;
        // A head without its blank line is incomplete, which tells a caller to wait for more bytes
        // rather than reject the request.
        QTest::newRow("no blank line yet") << "GET / HTTP/1.1\r\nHost: a\r\n"_ba << roomy << P::incomplete;
        QTest::newRow("nothing yet") << ""_ba << roomy << P::incomplete;
        // Here the blank line arrives only past the 64-byte limit, so the result is tooLarge even
        // though the head is whole.
        QTest::newRow("blank line past the limit")
            << ("GET / HTTP/1.1\r\nX: " + QByteArray(100, 'a') + "\r\n\r\n") << qsizetype(64) << P::tooLarge;
        // The limit is inclusive: this head is exactly 18 bytes (14 for the request line, 2 for
        // its CRLF, 2 for the blank line) and passes with a limit of 18.
        QTest::newRow("head exactly at the limit") << "GET / HTTP/1.1\r\n\r\n"_ba << qsizetype(18) << P::none;
        QTest::newRow("HTTP/1.0") << "GET /health HTTP/1.0\r\n\r\n"_ba << roomy << P::none;
        QTest::newRow("HTTP/2 text") << "GET / HTTP/2\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("garbage") << "garbage\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("binary") << "\x16\x03\x01\x02\x00\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("absolute target")
            << "GET http://a/health HTTP/1.1\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("space in target") << "GET /a b HTTP/1.1\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("method not a token") << "G(T / HTTP/1.1\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("bare LF lines") << "GET / HTTP/1.1\nHost: a\n\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("folded header") << "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("header without colon") << "GET / HTTP/1.1\r\nAb\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("space before colon") << "GET / HTTP/1.1\r\nA : b\r\n\r\n"_ba << roomy << P::malformed;
        // The explicit length of 27 keeps the embedded NUL and the bytes after it in the array;
        // built from the literal alone, the array would stop at the NUL.
        QTest::newRow("NUL in a value")
            << QByteArray("GET / HTTP/1.1\r\nA: b\0c\r\n\r\n", 27) << roomy << P::malformed;
        QTest::newRow("two lengths") << "PUT / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\n"_ba
                                     << roomy << P::malformed;
        QTest::newRow("negative length")
            << "PUT / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("length with sign")
            << "PUT / HTTP/1.1\r\nContent-Length: +5\r\n\r\n"_ba << roomy << P::malformed;
        QTest::newRow("huge length") << "PUT / HTTP/1.1\r\nContent-Length: 9999999999999999999\r\n\r\n"_ba
                                     << roomy << P::malformed;
        QTest::newRow("other expectation")
            << "PUT / HTTP/1.1\r\nExpect: magic\r\n\r\n"_ba << roomy << P::malformed;
    }

    void judgesHeads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, maxLength);
        QFETCH(HttpRequestHead::Problem, problem);
        const HttpRequestHead::Parsed parsed = HttpRequestHead::parse(bytes, maxLength);
        QCOMPARE(parsed.problem, problem);
        // A non-empty reason comes only with malformed; incomplete, tooLarge and none all leave it
        // empty.
        QCOMPARE(parsed.reason.isEmpty(), problem != HttpRequestHead::Problem::malformed);
    }

    void notesFramingHeaders()
    {
        const HttpRequestHead::Parsed chunked = HttpRequestHead::parse(
            "PUT /api/v1/snapshot HTTP/1.1\r\nTransfer-Encoding: chunked\r\nExpect: 100-Continue\r\n\r\n",
            16384);
        QCOMPARE(chunked.problem, HttpRequestHead::Problem::none);
        // Chunked transfer leaves contentLength at 0, and the Expect value is recognised without
        // regard to case.
        QVERIFY(chunked.head.chunked);
        QVERIFY(chunked.head.expectsContinue);
        QCOMPARE(chunked.head.contentLength, 0);

        const HttpRequestHead::Parsed repeated =
            HttpRequestHead::parse("GET / HTTP/1.1\r\nAuthorization: a\r\nauthorization: b\r\n\r\n", 16384);
        QCOMPARE(repeated.head.values("authorization"), (QList<QByteArray>{"a", "b"}));
        // values returns every occurrence in arrival order, even when the name is spelled in
        // different cases.
        QCOMPARE(repeated.head.value("authorization"), std::nullopt); // never one of two
    }
};

QTEST_GUILESS_MAIN(HttpRequestHeadTest)
#include "tst_httprequesthead.moc"
