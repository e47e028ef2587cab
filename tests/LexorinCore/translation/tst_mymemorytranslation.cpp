/*
 * Tests the MyMemory translation client by giving it a local TestHttpServer as its base URL. Each
 * test enqueues canned replies on the server, builds a client with service(), awaits translate(),
 * and then checks the outcome and the requests the server recorded. init() replaces the server
 * before every test slot, so queued replies and recorded requests never carry over from one test
 * to the next. answerWith() builds the JSON reply shape, so each row only has to vary the text and
 * the status.
 */
#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "common/CancellationError.h"
#include "common/NetworkError.h"
#include "translation/MyMemoryTranslationService.h"
#include "translation/TranslationError.h"

#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

// The MyMemory client, against a real HTTP server on 127.0.0.1 given as its base URL.
class MyMemoryTranslationTest : public QObject {
    Q_OBJECT

private:
    // The one network session shared by every client a test builds; each client receives a pointer
    // to it, so it must outlive them.
    QNetworkAccessManager m_session;
    // Recreated by init() before each test slot, so every test starts with an empty reply queue
    // and no recorded requests.
    std::unique_ptr<TestHttpServer> m_server;

    // The base URL is the server's "/get" path, which the request check below compares against.
    MyMemoryTranslationService service()
    {
        return MyMemoryTranslationService(&m_session, m_server->url(u"/get"_qs));
    }

    // translatedText and status are pasted into the JSON unescaped. For example, status "403"
    // becomes a JSON number, while "\"200\"" becomes a JSON string, which is what the "service
    // status as text" row needs.
    static QByteArray answerWith(const QByteArray& translatedText, const QByteArray& status = "200")
    {
        return "{\"responseData\": {\"translatedText\": \"" + translatedText +
               "\", \"match\": 1}, \"responseStatus\": " + status + "}";
    }

private slots:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void theRequestOnTheWire()
    {
        // The reply is padded with spaces, and the expected value "и" shows that the client trims
        // the translation it receives.
        m_server->enqueue({200, answerWith("  и  ")});
        MyMemoryTranslationService myMemory = service();
        // The input has outer spaces and the characters &, + and %, which a query string changes
        // or splits unless they are encoded. The decoded q item below shows the input was trimmed
        // and that each of these characters arrived intact.
        QCOMPARE(awaited(myMemory.translate(u" salt & pepper+C++ 100% "_qs, {})).value,
                 std::optional(u"и"_qs));

        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/2.0"));
        const QUrl target = QUrl::fromEncoded(request.target);
        QCOMPARE(target.path(), u"/get"_qs);
        const QUrlQuery query(target);
        // The items are compared as an ordered list, so the order q, langpair, mt is checked along
        // with the values.
        QCOMPARE(query.queryItems(QUrl::FullyDecoded),
                 (QList<std::pair<QString, QString>>{{u"q"_qs, u"salt & pepper+C++ 100%"_qs},
                                                     {u"langpair"_qs, u"en|ru"_qs},
                                                     {u"mt"_qs, u"1"_qs}}));
    }

    // Each row sets the HTTP status and the body; result is either the expected translation or the
    // expected TranslationError description.
    void answers_data()
    {
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result"); // a translation, or the error's message
        const QString unavailable = u"Сервис перевода временно недоступен"_qs;
        // The HTTP error takes precedence even though the body holds a usable translation.
        QTest::newRow("HTTP 500") << 500 << answerWith("соль") << u"Сервис перевода вернул ошибку 500"_qs;
        // A responseStatus inside a successful HTTP reply still counts as a failure, and its code
        // appears in the message.
        QTest::newRow("service status 403 inside HTTP 200")
            << 200 << answerWith("соль", "403") << u"Сервис перевода вернул ошибку 403"_qs;
        // A responseStatus sent as a JSON string is not read as 200; it gets the same message as a
        // malformed reply.
        QTest::newRow("service status as text") << 200 << answerWith("соль", "\"200\"") << unavailable;
        QTest::newRow("no response data") << 200 << QByteArray(R"({"responseStatus": 200})") << unavailable;
        QTest::newRow("no translated text")
            << 200 << QByteArray(R"({"responseData": {}, "responseStatus": 200})") << unavailable;
        QTest::newRow("not JSON") << 200 << QByteArray("<html/>") << unavailable;
        // A translation that is only whitespace becomes the "not found" error, not an empty value.
        QTest::newRow("blank translation")
            << 200 << answerWith("   ") << u"Перевод не найден — его можно ввести вручную"_qs;
        // Entities are decoded in one pass: &amp;quot; becomes &quot; and is not decoded again
        // into a quotation mark.
        QTest::newRow("escaped quotation entity stays an entity")
            << 200 << answerWith("&amp;quot;") << u"&quot;"_qs;
        QTest::newRow("quotes and apostrophes")
            << 200 << answerWith("&quot;it&#39;s&quot;") << u"\"it's\""_qs;
        // Judging by these rows, only &amp;, &quot; and &#39; are decoded; &lt;, &gt; and &nbsp;
        // pass through unchanged.
        QTest::newRow("other entities stay")
            << 200 << answerWith("&lt;b&gt; &amp; &nbsp;") << u"&lt;b&gt; & &nbsp;"_qs;
    }

    void answers()
    {
        QFETCH(int, httpStatus);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        m_server->enqueue({httpStatus, body});
        MyMemoryTranslationService myMemory = service();
        const Outcome<QString> outcome = awaited(myMemory.translate(u"salt"_qs, {}));
        // Success rows and failure rows are both compared as one string: the value if there is
        // one, otherwise the error's description.
        QCOMPARE(outcome.value ? *outcome.value : outcome.errorAs<TranslationError>()->description(), result);
    }

    void tooLongInputSendsNothing()
    {
        MyMemoryTranslationService myMemory = service();
        // A 501-character input is rejected with inputTooLong before anything is sent.
        QCOMPARE(awaited(myMemory.translate(QString(501, u'a'), {})).errorAs<TranslationError>()->kind(),
                 TranslationError::Kind::inputTooLong);
        // A lone newline trims to nothing, so it is reported as emptyInput.
        QCOMPARE(awaited(myMemory.translate(u"\n"_qs, {})).errorAs<TranslationError>()->kind(),
                 TranslationError::Kind::emptyInput);
        // The short wait gives any request that was sent time to reach the server, so the empty
        // check below cannot pass only because it ran too early.
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
    }

    void aSilentServerTimesOut()
    {
        // The server accepts the request but never answers, so only the client's own timeout can
        // end the call.
        m_server->enqueue({.never = true});
        MyMemoryTranslationService myMemory = service();
        QCOMPARE(awaited(myMemory.translate(u"salt"_qs, {})).errorAs<NetworkError>()->kind(),
                 NetworkError::Kind::timedOut);
        // Checks that the client closed the one connection without receiving an answer.
        QVERIFY(m_server->waitForClosedUnanswered(1));
    }

    void aStopRequestAbortsAtOnce()
    {
        m_server->enqueue({.never = true});
        MyMemoryTranslationService myMemory = service();
        std::stop_source stop;
        // captured() starts the call without awaiting it, so the stop can be requested while the
        // request is still pending.
        QCoro::Task<Outcome<QString>> pending = captured(myMemory.translate(u"salt"_qs, stop.get_token()));
        // Waiting until the server has the request means the stop interrupts a request in flight,
        // not one that has not been sent yet.
        QVERIFY(m_server->waitForRequests(1));
        stop.request_stop();
        // The stop is reported as a CancellationError, not as a network timeout.
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        // The unanswered connection must close within the limit given here, which shows the stop
        // aborts the socket instead of waiting for the timeout.
        QVERIFY(m_server->waitForClosedUnanswered(1, 1000));
    }
};

QTEST_GUILESS_MAIN(MyMemoryTranslationTest)
#include "tst_mymemorytranslation.moc"
