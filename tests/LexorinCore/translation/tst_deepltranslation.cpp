/*
 * Checks the DeepL translation client end to end against a local HTTP server that records each
 * request and answers from a queue of canned replies. Every test slot gets a fresh network session
 * and server from init, builds the service through a helper that supplies the key and context as
 * callables plus the local endpoint, runs translate to completion, then inspects both the returned
 * Outcome and what the server received. Together the tests fix the wire format, the host chosen
 * from the key, the input and key checks that send nothing, the error messages, the time-out and
 * cancellation.
 */
#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "common/CancellationError.h"
#include "common/NetworkError.h"
#include "translation/DeepLTranslationError.h"
#include "translation/DeepLTranslationService.h"
#include "translation/TranslationError.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QThread>

// The DeepL client, against a real HTTP server on 127.0.0.1 given as the endpoint.
class DeepLTranslationTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init for every test, so the proxy that one test sets on the session does not
    // carry over into the next.
    std::unique_ptr<QNetworkAccessManager> m_session;
    std::unique_ptr<TestHttpServer> m_server;

    // The key and context are captured by value, so the providers hand back the same values each
    // time they are called; the default key ends in the free-key suffix. Passing the server's URL
    // as the endpoint replaces the DeepL host.
    DeepLTranslationService service(std::optional<QString> key = u"secret-key:fx"_qs, QString context = {})
    {
        return DeepLTranslationService(
            m_session.get(), [key] { return key; }, [context] { return context; },
            m_server->url(u"/v2/translate"_qs));
    }

    // Parses the body of the most recent recorded request; a body that is not a JSON object gives
    // an empty object, so the comparisons then fail instead of throwing.
    QJsonObject sentBody() const
    {
        return QJsonDocument::fromJson(m_server->requests().last().body).object();
    }

private slots:
    void init()
    {
        m_session = std::make_unique<QNetworkAccessManager>();
        m_server = std::make_unique<TestHttpServer>();
    }

    void theRequestOnTheWire()
    {
        // The translation in the reply is padded with a space and a newline, so the comparison
        // below shows that the result is trimmed.
        m_server->enqueue(
            {200, R"({"translations": [{"detected_source_language": "EN", "text": " яблоко\n"}]})"});
        // The key and context are both padded with whitespace: the header must carry the bare key
        // and the body the bare context.
        DeepLTranslationService deepL = service(u"  secret-key:fx \n"_qs, u"  Learner reads novels.  "_qs);
        QCOMPARE(awaited(deepL.translate(u" apple "_qs, {})).value, std::optional(u"яблоко"_qs));

        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v2/translate"));
        QCOMPARE(request.headers.value("authorization"), QByteArray("DeepL-Auth-Key secret-key:fx"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/2.0"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        // The body holds the trimmed word as a one-element text array, the fixed EN to RU language
        // pair, the trimmed context and the quality-preferring model.
        QCOMPARE(sentBody(), (QJsonObject{{u"text"_qs, QJsonArray{u"apple"_qs}},
                                          {u"source_lang"_qs, u"EN"_qs},
                                          {u"target_lang"_qs, u"RU"_qs},
                                          {u"context"_qs, u"Learner reads novels."_qs},
                                          {u"model_type"_qs, u"prefer_quality_optimized"_qs}}));
    }

    // Both a null string and a string of only whitespace count as no context.
    void anEmptyContextIsLeftOut_data()
    {
        QTest::addColumn<QString>("context");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << u" \n "_qs;
    }

    void anEmptyContextIsLeftOut()
    {
        QFETCH(QString, context);
        DeepLTranslationService deepL = service(u"key"_qs, context);
        awaited(deepL.translate(u"apple"_qs, {}));
        QVERIFY(!sentBody().contains(u"context"_qs));
        // Exactly four fields remain: text, source_lang, target_lang and model_type.
        QCOMPARE(sentBody().size(), 4);
    }

    void theKeyChoosesTheHost_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("host");
        // A key ending in ":fx" selects the free host, and trailing whitespace is trimmed before
        // the suffix is checked.
        QTest::newRow("free key") << u"abc:fx"_qs << QByteArray("api-free.deepl.com:443");
        QTest::newRow("free key with trailing newline")
            << u"abc:fx \n"_qs << QByteArray("api-free.deepl.com:443");
        QTest::newRow("paid key") << u"abc"_qs << QByteArray("api.deepl.com:443");
        // ":fx" counts only as the final suffix; followed here by "2", the key is treated as paid.
        QTest::newRow("suffix not at the end") << u"abc:fx2"_qs << QByteArray("api.deepl.com:443");
    }

    void theKeyChoosesTheHost()
    {
        // Without an endpoint the request goes to DeepL; a proxy on 127.0.0.1 sees which
        // host it asks for, and refuses, so nothing leaves this machine.
        QFETCH(QString, key);
        QFETCH(QByteArray, host);
        // Makes the local server act as an HTTP proxy; for an HTTPS URL the client first sends
        // CONNECT host:port, which reveals the host it chose.
        m_session->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_qs, m_server->url().port()));
        // Refusing the tunnel makes the request end as a network error before any TLS exchange
        // with the real host.
        m_server->enqueue({403, {}});
        // No endpoint is passed here, so the service has to pick the DeepL host itself.
        DeepLTranslationService deepL(
            m_session.get(), [key] { return std::optional(key); }, [] { return QString(); });
        QVERIFY(awaited(deepL.translate(u"apple"_qs, {})).errorAs<NetworkError>());
        QCOMPARE(m_server->requests().first().method, QByteArray("CONNECT"));
        QCOMPARE(m_server->requests().first().target, host);
    }

    void aMissingKeySendsNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        // Absent, empty and whitespace-only keys must all be treated as missing.
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional(QString());
        QTest::newRow("blank") << std::optional(u" \n\t"_qs);
    }

    void aMissingKeySendsNothing()
    {
        QFETCH(std::optional<QString>, key);
        DeepLTranslationService deepL = service(key);
        QCOMPARE(awaited(deepL.translate(u"apple"_qs, {})).errorAs<DeepLTranslationError>()->description(),
                 u"Добавьте DeepL API key в настройках Lexorin"_qs);
        // A short wait, so that a request sent after the error came back would still reach the
        // server and fail the check below.
        QTest::qWait(20);
        QVERIFY(m_server->requests().isEmpty());
    }

    void theKeyIsReadOffTheCallersThread()
    {
        // Starts true so that the check fails if the provider is never called at all.
        bool readOnCallersThread = true;
        QThread* const caller = QThread::currentThread();
        DeepLTranslationService deepL(
            m_session.get(),
            [&readOnCallersThread, caller] {
                // Records whether the provider ran on the thread that called translate.
                readOnCallersThread = QThread::currentThread() == caller;
                return std::optional(u"key"_qs);
            },
            [] { return QString(); }, m_server->url());
        awaited(deepL.translate(u"apple"_qs, {}));
        QVERIFY(!readOnCallersThread);
    }

    void inputLimitsCountUtf8Bytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sent");
        // The limit is 500 bytes of UTF-8: each Cyrillic letter takes two bytes, so 250 letters
        // reach it exactly and 300 letters (600 bytes) exceed it.
        QTest::newRow("500 ASCII bytes") << QString(500, u'a') << true;
        QTest::newRow("501 ASCII bytes") << QString(501, u'a') << false;
        QTest::newRow("250 cyrillic letters (500 bytes)") << QString(250, u'ж') << true;
        QTest::newRow("300 cyrillic letters (600 bytes)") << QString(300, u'ж') << false;
    }

    void inputLimitsCountUtf8Bytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, sent);
        m_server->enqueue({200, R"({"translations": [{"text": "перевод"}]})"});
        DeepLTranslationService deepL = service();
        const Outcome<QString> outcome = awaited(deepL.translate(text, {}));
        QCOMPARE(outcome.value.has_value(), sent);
        if (!sent) {
            QCOMPARE(outcome.errorAs<TranslationError>()->kind(), TranslationError::Kind::inputTooLong);
        }
        // Text over the limit is rejected before any request is made.
        QCOMPARE(m_server->requests().size(), sent ? 1 : 0);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result"); // a translation, or the error's message
        const QString unexpected = u"DeepL вернул ответ в неожиданном формате"_qs;
        // A non-empty message in a JSON error body is shown after a "DeepL: " prefix; a body that
        // is not JSON or has an empty message falls back to the HTTP status.
        QTest::newRow("403 with a message")
            << 403 << QByteArray(R"({"message": "Wrong endpoint"})") << u"DeepL: Wrong endpoint"_qs;
        QTest::newRow("456 not JSON") << 456 << QByteArray("Quota exceeded") << u"DeepL вернул ошибку 456"_qs;
        QTest::newRow("500 with an empty message")
            << 500 << QByteArray(R"({"message": ""})") << u"DeepL вернул ошибку 500"_qs;
        // With several translations only the first is used, trimmed.
        QTest::newRow("two translations: the first")
            << 200 << QByteArray(R"({"translations": [{"text": " первый "}, {"text": "второй"}]})")
            << u"первый"_qs;
        // An empty list, a blank text, a missing text field and a body that is not JSON all give
        // the same unexpected-format message.
        QTest::newRow("no translations") << 200 << QByteArray(R"({"translations": []})") << unexpected;
        QTest::newRow("blank translation")
            << 200 << QByteArray(R"({"translations": [{"text": "  "}]})") << unexpected;
        QTest::newRow("text missing")
            << 200 << QByteArray(R"({"translations": [{"detected": "EN"}]})") << unexpected;
        QTest::newRow("not JSON") << 200 << QByteArray("ok") << unexpected;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        m_server->enqueue({status, body});
        DeepLTranslationService deepL = service();
        const Outcome<QString> outcome = awaited(deepL.translate(u"apple"_qs, {}));
        // A single column holds either the expected translation or the expected error description.
        QCOMPARE(outcome.value ? *outcome.value : outcome.errorAs<DeepLTranslationError>()->description(),
                 result);
    }

    void aSilentServerTimesOut()
    {
        // The queued answer never comes, so only the client's own time-out can end the request.
        m_server->enqueue({.never = true});
        DeepLTranslationService deepL = service();
        QCOMPARE(awaited(deepL.translate(u"apple"_qs, {})).errorAs<NetworkError>()->kind(),
                 NetworkError::Kind::timedOut);
        // Besides reporting the time-out, the client must close the connection it gave up on.
        QVERIFY(m_server->waitForClosedUnanswered(1));
    }

    void aStopRequestAbortsAtOnce()
    {
        m_server->enqueue({.never = true});
        DeepLTranslationService deepL = service();
        std::stop_source stop;
        // Kept as a pending task so the stop can be requested while the request is still in
        // flight.
        QCoro::Task<Outcome<QString>> pending = captured(deepL.translate(u"apple"_qs, stop.get_token()));
        // Stops only once the server holds the request, so this tests aborting an open request
        // rather than a stop before sending.
        QVERIFY(m_server->waitForRequests(1));
        stop.request_stop();
        QVERIFY(QCoro::waitFor(std::move(pending)).errorAs<CancellationError>());
        // The abort must close the connection within a second.
        QVERIFY(m_server->waitForClosedUnanswered(1, 1000));
    }
};

// Runs without a GUI application; only networking and the event loop are needed.
QTEST_GUILESS_MAIN(DeepLTranslationTest)
#include "tst_deepltranslation.moc"
