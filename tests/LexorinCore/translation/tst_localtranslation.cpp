/*
 * Checks the local translation server's client against a local HTTP server that records requests
 * and answers from a queue of canned replies. A fresh server is made in init, while one network
 * session lives for the whole test object; serviceAt builds the client with a base-address
 * provider, and service points it at the server's root. The tests pin the request format and path
 * joining, the input checks made before any request, how status codes and bodies map to messages,
 * how a headword leads the translation, and the handling of refusal, time-out and cancellation.
 */
#include "AsyncTest.h"
#include "TestHttpServer.h"
#include "common/CancellationError.h"
#include "common/NetworkError.h"
#include "translation/LocalTranslationError.h"
#include "translation/LocalTranslationService.h"
#include "translation/TranslationError.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

// The local translation server's client, against a real HTTP server on 127.0.0.1.
class LocalTranslationTest : public QObject {
    Q_OBJECT

private:
    // Shared by every test; unlike the server it is not recreated in init, which holds up because
    // no test here changes its settings.
    QNetworkAccessManager m_session;
    std::unique_ptr<TestHttpServer> m_server;

    // The base address is captured by value; a null optional must lead to the invalid-address
    // error.
    LocalTranslationService serviceAt(std::optional<QUrl> base)
    {
        return LocalTranslationService(&m_session, [base] { return base; });
    }
    LocalTranslationService service() { return serviceAt(m_server->url()); }

private slots:
    void init() { m_server = std::make_unique<TestHttpServer>(); }

    void sendsTheTrimmedTextAndReturnsTheTrimmedTranslation()
    {
        // The extra engine field in the reply plays no part in the result.
        m_server->enqueue({200, R"({"translation": "  яблоко \n", "engine": "argos"})"});
        LocalTranslationService local = service();
        QCOMPARE(awaited(local.translate(u"  apple \n"_qs, {})).value, std::optional(u"яблоко"_qs));

        QCOMPARE(m_server->requests().size(), 1);
        const TestHttpServer::Request& request = m_server->requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/v1/translate"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Lexorin/2.0"));
        // Only the trimmed text is sent, as a plain string field.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(), (QJsonObject{{u"text"_qs, u"apple"_qs}}));
    }

    void theBaseAddressMayHaveAPath()
    {
        // The API path is appended to the base path, so "/argos/" plus the API path gives a single
        // slash between them.
        LocalTranslationService local = serviceAt(m_server->url(u"/argos/"_qs));
        awaited(local.translate(u"apple"_qs, {}));
        QCOMPARE(m_server->requests().first().target, QByteArray("/argos/api/v1/translate"));
    }

    void inputIsCheckedBeforeAnyRequest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<TranslationError::Kind>>("error");
        // An empty kind marks rows that are expected to be sent and translated.
        const std::optional<TranslationError::Kind> sent;
        QTest::newRow("spaces and newlines")
            << u" \n\t "_qs << std::optional(TranslationError::Kind::emptyInput);
        // Here the limit is 500 characters rather than bytes: 500 Cyrillic letters are 1000 UTF-8
        // bytes and still pass.
        QTest::newRow("500 characters") << QString(500, u'a') << sent;
        QTest::newRow("501 characters")
            << QString(501, u'a') << std::optional(TranslationError::Kind::inputTooLong);
        QTest::newRow("500 cyrillic characters") << QString(500, u'ж') << sent;
        // Each "e" plus a combining accent is two code units, 1000 in all, yet the row passes
        // while 501 plain letters fail, so an accented letter counts as one character.
        QTest::newRow("500 accented characters") << u"e\u0301"_qs.repeated(500) << sent;
    }

    void inputIsCheckedBeforeAnyRequest()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<TranslationError::Kind>, error);
        m_server->enqueue({200, R"({"translation": "перевод"})"});
        LocalTranslationService local = service();
        const Outcome<QString> outcome = awaited(local.translate(text, {}));
        if (error) {
            QCOMPARE(outcome.errorAs<TranslationError>()->kind(), *error);
            QVERIFY(m_server->requests().isEmpty());
        } else {
            QCOMPARE(outcome.value, std::optional(u"перевод"_qs));
            QCOMPARE(m_server->requests().size(), 1);
        }
    }

    void aMissingAddressIsReportedAfterTheInputChecks()
    {
        LocalTranslationService local = serviceAt(std::nullopt);
        QCOMPARE(awaited(local.translate(u"apple"_qs, {})).errorAs<LocalTranslationError>()->description(),
                 u"Некорректный адрес локального переводчика"_qs);
        // Whitespace input still reports emptyInput even with no address, which shows the input
        // checks run before the address is looked at.
        QCOMPARE(awaited(local.translate(u"  "_qs, {})).errorAs<TranslationError>()->kind(),
                 TranslationError::Kind::emptyInput);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // A failing status gives the unavailable message with its code whatever the body, except a
        // 404 whose JSON carries an error, which means the word is missing from the dictionaries.
        QTest::newRow("503") << 503 << QByteArray(R"({"translation": "яблоко"})")
                             << u"Локальный переводчик недоступен (HTTP 503)"_qs;
        QTest::newRow("404") << 404 << QByteArray() << u"Локальный переводчик недоступен (HTTP 404)"_qs;
        // The translator's own refusal: its dictionaries have no entry for the word.
        QTest::newRow("404 no entry")
            << 404 << QByteArray(R"({"error": "no translation found"})") << u"Слова нет в офлайн-словаре"_qs;
        QTest::newRow("404 page of another server") << 404 << QByteArray("<html>not found</html>")
                                                    << u"Локальный переводчик недоступен (HTTP 404)"_qs;
        QTest::newRow("503 with the translator's error")
            << 503 << QByteArray(R"({"error": "busy"})") << u"Локальный переводчик недоступен (HTTP 503)"_qs;
        const QString unexpected = u"Локальный переводчик вернул неожиданный ответ"_qs;
        // With status 200, a blank translation, a missing one, one that is not a string and a body
        // that is not JSON all give the same unexpected-answer message.
        QTest::newRow("blank translation") << 200 << QByteArray(R"({"translation": " \n "})") << unexpected;
        QTest::newRow("no translation") << 200 << QByteArray(R"({"text": "яблоко"})") << unexpected;
        QTest::newRow("translation a number") << 200 << QByteArray(R"({"translation": 5})") << unexpected;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>") << unexpected;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->enqueue({status, body});
        LocalTranslationService local = service();
        QCOMPARE(awaited(local.translate(u"apple"_qs, {})).errorAs<LocalTranslationError>()->description(),
                 message);
    }

    void anotherFormsHeadwordLeadsTheTranslation_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("translation");
        // When the headword differs from the word sent, it leads the translation, joined by an
        // arrow.
        QTest::newRow("plural from its singular")
            << u"children"_qs << QByteArray(R"({"translation": "ребёнок, дитя", "headword": "child"})")
            << u"child → ребёнок, дитя"_qs;
        QTest::newRow("participle from its verb")
            << u"bewildered"_qs
            << QByteArray(R"({"translation": "смущать, ставить в тупик", "headword": "bewilder"})")
            << u"bewilder → смущать, ставить в тупик"_qs;
        QTest::newRow("the word itself")
            << u"bewildered"_qs << QByteArray(R"({"translation": "смущённый", "headword": "bewildered"})")
            << u"смущённый"_qs;
        // A headword that differs only in case, accents or spacing counts as the same word and
        // adds nothing.
        QTest::newRow("the word in another case and accents")
            << u"Cafe"_qs << QByteArray(R"({"translation": "кафе", "headword": "café"})") << u"кафе"_qs;
        QTest::newRow("the phrase with other spacing")
            << u"give  up"_qs << QByteArray(R"({"translation": "бросать", "headword": "give up"})")
            << u"бросать"_qs;
        // An absent or blank headword leaves the translation on its own.
        QTest::newRow("no headword (LibreTranslate)")
            << u"children"_qs << QByteArray(R"({"translation": "дети", "source": "libretranslate"})")
            << u"дети"_qs;
        QTest::newRow("blank headword")
            << u"children"_qs << QByteArray(R"({"translation": "дети", "headword": " "})") << u"дети"_qs;
    }

    void anotherFormsHeadwordLeadsTheTranslation()
    {
        QFETCH(QString, english);
        QFETCH(QByteArray, answer);
        QFETCH(QString, translation);
        // The static parser must give the same result without any network exchange.
        QCOMPARE(LocalTranslationService::translationFromAnswer(answer, english), translation);
        // The client compares with the text it sent, as the learner typed it.
        m_server->enqueue({200, answer});
        LocalTranslationService local = service();
        // Surrounding whitespace in the typed text must not make the headword look different.
        QCOMPARE(awaited(local.translate(u"  "_qs + english + u"\n"_qs, {})).value,
                 std::optional(translation));
    }

    void noServerListening()
    {
        QUrl closed = m_server->url();
        // Destroying the server closes its port, so the connection attempt must be refused.
        m_server.reset(); // nothing listens on that port any more
        LocalTranslationService local = serviceAt(closed);
        QCOMPARE(awaited(local.translate(u"apple"_qs, {})).errorAs<NetworkError>()->kind(),
                 NetworkError::Kind::connectionRefused);
    }

    void aSilentServerTimesOutAfterTheWholeRequestTime()
    {
        m_server->enqueue({.never = true});
        LocalTranslationService local = service();
        QElapsedTimer clock;
        clock.start();
        const Outcome<QString> outcome = awaited(local.translate(u"apple"_qs, {}));
        QCOMPARE(outcome.errorAs<NetworkError>()->kind(), NetworkError::Kind::timedOut);
        // The client must wait at least 1100 ms before reporting the time-out.
        QVERIFY2(clock.elapsed() >= 1100, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_server->waitForClosedUnanswered(1));
    }

    void aSlowButSteadyAnswerStillTimesOut()
    {
        // The limit covers the whole exchange, not only silence between bytes: an
        // answer trickling in a byte every 100 ms never goes quiet, yet takes too long.
        m_server->enqueue({200, R"({"translation": "поздно"})", 0, false, 100});
        LocalTranslationService local = service();
        QCOMPARE(awaited(local.translate(u"apple"_qs, {})).errorAs<NetworkError>()->kind(),
                 NetworkError::Kind::timedOut);
    }

    void aStopRequestAbortsAtOnce()
    {
        m_server->enqueue({.never = true});
        LocalTranslationService local = service();
        std::stop_source stop;
        QCoro::Task<Outcome<QString>> pending = captured(local.translate(u"apple"_qs, stop.get_token()));
        // Stops only once the server holds the request, so an open request is what gets aborted.
        QVERIFY(m_server->waitForRequests(1));
        QElapsedTimer clock;
        clock.start();
        stop.request_stop();
        const Outcome<QString> outcome = QCoro::waitFor(std::move(pending));
        QVERIFY(outcome.errorAs<CancellationError>());
        QVERIFY(m_server->waitForClosedUnanswered(1));
        // The cancellation must arrive well before the client's own time-out could end the
        // request.
        QVERIFY2(clock.elapsed() < 1000, "the request was not aborted before its time-out");
    }

    void aStopBeforeStartingSendsNothing()
    {
        std::stop_source stop;
        // The stop is requested before translate is called at all.
        stop.request_stop();
        LocalTranslationService local = service();
        QVERIFY(awaited(local.translate(u"apple"_qs, stop.get_token())).errorAs<CancellationError>());
        // A short wait, so that a request sent late would still reach the server and fail the
        // check.
        QTest::qWait(50);
        QVERIFY(m_server->requests().isEmpty());
    }
};

// Runs without a GUI application; only networking and the event loop are needed.
QTEST_GUILESS_MAIN(LocalTranslationTest)
#include "tst_localtranslation.moc"
