/*
 * Builds the application's services through the makeApp factories, with a temporary settings file,
 * the real DeepL key store, a TestHttpServer for HTTP and a locator function that returns the
 * Codex path or nothing. Each test awaits one service call and checks its value or its
 * LexorinError description, often together with the requests the server recorded. The automatic
 * translation route asks DeepL only when a key is stored, rejects an answer without Russian words,
 * and then falls back to the Codex-based AI translator, joining both failures into one
 * description. Several tests show that the context and addresses are read from settings at each
 * request, not when the service is built.
 */
#include "AsyncTest.h"
#include "DeepLAPIKeyStore.h"
#include "KeychainItem.h"
#include "ServiceWiring.h"
#include "TestHttpServer.h"
#include "translation/TranslationChainError.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

// The services composed as the application runs them, with the real settings file and
// secret store; the Codex tool is missing, or is the tests' stand-in, whatever this
// machine has installed.
class ServiceWiringTest : public QObject {
    Q_OBJECT

private:
    // Unlike m_server, the folder lives as long as the test object, so values one test stores in
    // the settings file stay there for later tests.
    QTemporaryDir m_folder;
    QNetworkAccessManager m_session;
    std::unique_ptr<TestHttpServer> m_server;
    // The missing-tool message, which the combined descriptions append after the first failure.
    const QString m_codexMissing =
        u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;

    LexorinSettings settings() const { return LexorinSettings(m_folder.filePath(u"Lexorin.conf"_qs)); }

    // A locator that reports the tool as not found, so the AI services never start a process.
    static std::optional<QString> noCodex() { return std::nullopt; }

private slots:
    void init()
    {
        // A new server for each test, so its response queue and request log start empty.
        m_server = std::make_unique<TestHttpServer>();
        // Only the DeepL key is removed; the backend token is left as the session holds it.
        KeychainItem(DeepLAPIKeyStore::service, DeepLAPIKeyStore::account).remove();
    }

    void withoutKeyOrCodexTheAutomaticRouteReportsBoth()
    {
        // Reporting the missing tool alone would let the learner believe DeepL had failed.
        const auto translator = makeAppTranslationService(&m_session, settings(), m_server->url(), noCodex);
        const Outcome<QString> outcome = awaited(translator->translate(u"apple"_qs, {}));
        QVERIFY(outcome.errorAs<TranslationChainError>());
        // One chain error carries both causes, each of which can be tested separately.
        QVERIFY(TranslationChainError::isMissingDeepLKey(outcome.error));
        QVERIFY(TranslationChainError::isMissingCodex(outcome.error));
        // The description puts DeepL's message first, followed by the missing-tool message.
        QCOMPARE(outcome.errorAs<LexorinError>()->description(),
                 u"Добавьте DeepL API key в настройках Lexorin. "_qs + m_codexMissing);
        QVERIFY(m_server->requests().isEmpty()); // no key: DeepL is never asked
    }

    void withDeepLAnsweringTheAutomaticRouteSucceeds()
    {
        DeepLAPIKeyStore::save(u"wiring-test-key-0000000:fx"_qs);
        settings().setStoredValue(LexorinSettings::translationContextPromptKey, u"Cooking shows"_qs);
        // The spaces around the returned text show the translation is trimmed before it is
        // returned.
        m_server->enqueue({200, R"({"translations": [{"text": " яблоко "}]})"});
        const auto translator =
            makeAppTranslationService(&m_session, settings(), m_server->url(u"/v2/translate"_qs), noCodex);
        QCOMPARE(awaited(translator->translate(u"apple"_qs, {})).value, std::optional(u"яблоко"_qs));
        const TestHttpServer::Request& request = m_server->requests().first();
        // The stored key is sent after the DeepL-Auth-Key prefix, and the header is looked up by
        // its lowercase name.
        QCOMPARE(request.headers.value("authorization"),
                 QByteArray("DeepL-Auth-Key wiring-test-key-0000000:fx"));
        QVERIFY(request.body.contains("Cooking shows")); // the context is read at the request
    }

    void aDeepLAnswerThatIsNotRussianFallsBackToAI()
    {
        DeepLAPIKeyStore::save(u"wiring-test-key-0000000:fx"_qs);
        // The answer repeats the English word, so it has no Russian words and the route moves on
        // to the AI translator.
        m_server->enqueue({200, R"({"translations": [{"text": "apple"}]})"});
        const auto translator = makeAppTranslationService(&m_session, settings(), m_server->url(), noCodex);
        // The AI translator was asked: its missing tool travels with DeepL's unusable answer.
        const Outcome<QString> outcome = awaited(translator->translate(u"apple"_qs, {}));
        QVERIFY(TranslationChainError::isMissingCodex(outcome.error));
        QVERIFY(!TranslationChainError::isMissingDeepLKey(outcome.error));
        QCOMPARE(outcome.errorAs<LexorinError>()->description(),
                 u"Перевод не содержит русских слов. "_qs + m_codexMissing);
        // DeepL is asked exactly once; its unusable answer is not retried.
        QCOMPARE(m_server->requests().size(), 1);
    }

    void theAIServicesFailAtOnceWithoutCodex()
    {
        // Each AI factory fails with the same message, without running anything, when the locator
        // finds no tool.
        QCOMPARE(awaited(makeAppAITranslationService(settings(), noCodex)->translate(u"apple"_qs, {}))
                     .errorAs<LexorinError>()
                     ->description(),
                 m_codexMissing);
        QCOMPARE(
            awaited(makeAppExampleSentenceGenerator(settings(), noCodex)->generateExamples(u"apple"_qs, {}))
                .errorAs<LexorinError>()
                ->description(),
            m_codexMissing);
        const RecommendedDeckTopic topic{u"t"_qs, u"Т"_qs, u"п"_qs, u"star"_qs, u"focus"_qs};
        QCOMPARE(awaited(makeAppRecommendedDeckGenerator(settings(), noCodex)->generateDeck(topic, 50, {}))
                     .errorAs<LexorinError>()
                     ->description(),
                 m_codexMissing);
    }

    void withTheToolTheAIServicesRunIt()
    {
        // CODEX_STANDIN expands to a path given at build time, and QStringLiteral needs it to be a
        // string literal.
        const QString tool = QStringLiteral(CODEX_STANDIN);
        // Set in this process before any service runs, so any child process the services start
        // inherits these variables.
        qputenv("CODEX_STANDIN_SCENARIO", "answer");
        // The padded translation in the answer comes back trimmed, as with DeepL.
        qputenv("CODEX_STANDIN_ANSWER", R"({"translation": " яблоко "})");
        const auto located = [tool] {
            return std::optional(tool);
        };
        QCOMPARE(awaited(makeAppAITranslationService(settings(), located)->translate(u"apple"_qs, {})).value,
                 std::optional(u"яблоко"_qs));
        // Without a DeepL key the automatic route falls back to the same tool.
        QCOMPARE(awaited(makeAppTranslationService(&m_session, settings(), m_server->url(), located)
                             ->translate(u"apple"_qs, {}))
                     .value,
                 std::optional(u"яблоко"_qs));
        // The answer is replaced before the example call so that it holds three sentences, and the
        // test expects exactly three back.
        qputenv("CODEX_STANDIN_ANSWER",
                R"({"sentences": ["An apple a day.", "She ate an apple.", "The apple fell."]})");
        QCOMPARE(
            awaited(makeAppExampleSentenceGenerator(settings(), located)->generateExamples(u"apple"_qs, {}))
                .value->size(),
            3);
        // Removed so later tests do not inherit the scenario.
        qunsetenv("CODEX_STANDIN_SCENARIO");
        qunsetenv("CODEX_STANDIN_ANSWER");
    }

    void theLocalTranslatorReadsItsAddressAtEveryRequest()
    {
        // The service is built before the address is stored, so its success shows the address is
        // read at each request.
        const auto local = makeAppLocalTranslationService(&m_session, settings());
        settings().setStoredValue(LexorinSettings::localTranslationBaseURLKey, m_server->url().toString());
        m_server->enqueue({200, R"({"translation": "яблоко"})"});
        QCOMPARE(awaited(local->translate(u"apple"_qs, {})).value, std::optional(u"яблоко"_qs));
        m_server->enqueue({200, R"({"translation": "apple"})"});
        // The local service applies the same Russian-words check, and with no fallback its
        // description is that message alone.
        QCOMPARE(awaited(local->translate(u"apple"_qs, {})).errorAs<LexorinError>()->description(),
                 u"Перевод не содержит русских слов"_qs);
    }

    void theBackendSyncUsesTheSettingsAddress()
    {
        // The base URL ends in a path with a trailing slash, and the sync request goes to that
        // path followed by the API route, with no doubled slash.
        settings().setStoredValue(LexorinSettings::backendBaseURLKey, m_server->url(u"/sync/"_qs).toString());
        QVERIFY(awaited(makeAppBackendSyncService(&m_session, settings())->sync({}, {}, {})).value);
        QCOMPARE(m_server->requests().first().target, QByteArray("/sync/api/v1/snapshot"));
    }
};

QTEST_GUILESS_MAIN(ServiceWiringTest)
#include "tst_servicewiring.moc"
