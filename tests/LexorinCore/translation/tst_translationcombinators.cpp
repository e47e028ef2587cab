/*
 * Tests the layers between the translators and the application, using FakeTranslator doubles that
 * either answer a fixed string or fail with a given error, and that record the text of every call.
 * TranslationRouter sends each route to one of its two translators. FallbackTranslationService
 * asks its fallback only after a primary failure that is not a stop; when either failure means
 * missing setup, it joins both failures into a TranslationChainError.
 * RussianTranslationValidationService trims answers and rejects those with no Russian letters, and
 * QuickCaptureText normalises captured text and builds a pronunciation link. CaptureWorkflow uses
 * a manual translation when one is given, otherwise asks the translator, and saves the card to a
 * JSONCardStore kept in a temporary folder.
 */
#include "AsyncTest.h"
#include "FakeTranslator.h"
#include "codex/CodexTranslationError.h"
#include "common/NetworkError.h"
#include "store/JSONCardStore.h"
#include "translation/CaptureWorkflow.h"
#include "translation/DeepLTranslationError.h"
#include "translation/DeepLTranslationService.h"
#include "translation/FallbackTranslationService.h"
#include "translation/QuickCaptureText.h"
#include "translation/RussianTranslationValidationService.h"
#include "translation/RussianTranslationValidator.h"
#include "translation/TranslationChainError.h"
#include "translation/TranslationError.h"
#include "translation/TranslationRouter.h"
#include "translation/TranslationValidationError.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

// Lets a shared_ptr<FakeTranslator> be used as a QTest data column in the _data function below.
Q_DECLARE_METATYPE(std::shared_ptr<FakeTranslator>)

// The pieces between the translators and the application: routing, fallback, the
// Russian-letter check, capture text and the capture workflow.
class TranslationCombinatorsTest : public QObject {
    Q_OBJECT

private slots:
    void routerSendsEachRouteToItsTranslatorOnly()
    {
        const auto automatic = FakeTranslator::answering(u"машинный"_qs);
        const auto ai = FakeTranslator::answering(u"умный"_qs);
        // The first argument serves TranslationRoute::automatic and the second serves
        // TranslationRoute::ai.
        TranslationRouter router(automatic, ai);

        QCOMPARE(awaited(router.translate(u" word "_qs, TranslationRoute::ai, {})).value,
                 std::optional(u"умный"_qs));
        // The router passes the text on untouched; any trimming is left to the translator it
        // picks.
        QCOMPARE(ai->calls(), QStringList{u" word "_qs}); // unchanged, untrimmed
        QVERIFY(automatic->calls().isEmpty());

        QCOMPARE(awaited(router.translate(u"word"_qs, TranslationRoute::automatic, {})).value,
                 std::optional(u"машинный"_qs));
        QCOMPARE(automatic->calls().size(), 1);
        // Counts of one and one show that the second call reached only the automatic translator
        // and did not call the ai one again.
        QCOMPARE(ai->calls().size(), 1);

        const auto failing =
            FakeTranslator::failingWith(TranslationError(TranslationError::Kind::emptyInput));
        TranslationRouter failingRouter(failing, ai);
        // The chosen translator's error comes back unchanged, with its kind intact.
        QCOMPARE(awaited(failingRouter.translate(u"x"_qs, TranslationRoute::automatic, {}))
                     .errorAs<TranslationError>()
                     ->kind(),
                 TranslationError::Kind::emptyInput);
    }

    void fallbackHidesThePrimarysFailure()
    {
        // A rejection by the primary, which is not a missing-setup failure, so a successful
        // fallback leaves no trace of it.
        const auto primary = FakeTranslator::failingWith(DeepLTranslationError::serviceRejected(456, {}));
        const auto fallback = FakeTranslator::answering(u"перевод"_qs);
        FallbackTranslationService service(primary, fallback);
        const Outcome<QString> outcome = awaited(service.translate(u"word"_qs, {}));
        QCOMPARE(outcome.value, std::optional(u"перевод"_qs));
        // The outcome holds only the value; the primary's error is not kept next to it.
        QVERIFY(!outcome.error);
        QCOMPARE(fallback->calls(), QStringList{u"word"_qs});
    }

    void fallbackReportsOnlyItsOwnError()
    {
        // A timeout followed by an empty translation: neither one is missing setup, so only the
        // fallback's message is reported and the timeout is dropped.
        FallbackTranslationService service(
            FakeTranslator::failingWith(NetworkError(NetworkError::Kind::timedOut)),
            FakeTranslator::failingWith(TranslationError(TranslationError::Kind::emptyTranslation)));
        const Outcome<QString> outcome = awaited(service.translate(u"word"_qs, {}));
        QCOMPARE(outcome.errorAs<TranslationError>()->description(),
                 u"Перевод не найден — его можно ввести вручную"_qs);
    }

    void primarySucceedsWithoutAskingTheFallback()
    {
        const auto fallback = FakeTranslator::answering(u"запасной"_qs);
        FallbackTranslationService service(FakeTranslator::answering(u"  основной "_qs), fallback);
        // The primary's answer is returned with its padding, so the fallback layer does not trim.
        QCOMPARE(awaited(service.translate(u"word"_qs, {})).value, std::optional(u"  основной "_qs));
        QVERIFY(fallback->calls().isEmpty());
    }

    void cancellationIsNeverAFallbackAttempt()
    {
        const auto fallback = FakeTranslator::answering(u"запасной"_qs);
        // A primary that fails with a cancellation ends the call with that cancellation, and the
        // fallback is never asked.
        FallbackTranslationService cancelled(FakeTranslator::failingWith(CancellationError()), fallback);
        QVERIFY(awaited(cancelled.translate(u"word"_qs, {})).errorAs<CancellationError>());
        QVERIFY(fallback->calls().isEmpty());

        // A stop that arrives while the primary fails with something else: still a stop.
        std::stop_source source;
        // The fake requests the stop from inside the primary and then throws, so the stop arrives
        // after the primary has started but before the fallback is chosen.
        const auto failsAfterStop = std::make_shared<FakeTranslator>([&source](const QString&) -> QString {
            source.request_stop();
            throw NetworkError(NetworkError::Kind::other);
        });
        FallbackTranslationService stopped(failsAfterStop, fallback);
        // The stop token is checked after the primary fails, so the cancellation outranks the
        // NetworkError.
        QVERIFY(awaited(stopped.translate(u"word"_qs, source.get_token())).errorAs<CancellationError>());
        QVERIFY(fallback->calls().isEmpty());
    }

    void withNoKeyTheKeyAndTheAIFallbacksMessageAreReported()
    {
        // The standard arrangement: the Russian-checked DeepL client first, the AI
        // translator as fallback. With no key and no AI tool, the learner reads both: the
        // AI translator's message alone would have them believe DeepL had been asked.
        QNetworkAccessManager session;
        // A real DeepL client whose key getter always returns no key, so it fails because the key
        // is missing.
        const auto deepL = std::make_shared<DeepLTranslationService>(
            &session, [] { return std::optional<QString>(); }, [] { return QString(); });
        const QString codexMissing =
            u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;
        FallbackTranslationService automatic(std::make_shared<RussianTranslationValidationService>(deepL),
                                             FakeTranslator::failingWith(LexorinError(codexMissing)));
        const Outcome<QString> outcome = awaited(automatic.translate(u"word"_qs, {}));
        // The key message comes first, then a single space, then the fallback's own message.
        QCOMPARE(outcome.errorAs<LexorinError>()->description(),
                 u"Добавьте DeepL API key в настройках Lexorin. "_qs + codexMissing);
        QVERIFY(TranslationChainError::isMissingDeepLKey(outcome.error));
        QVERIFY(!TranslationChainError::isMissingCodex(outcome.error)); // a plain error is not the tool's
    }

    void aTranslatorThatNeverRanIsReportedWithTheOther_data()
    {
        QTest::addColumn<std::shared_ptr<FakeTranslator>>("primary");
        QTest::addColumn<std::shared_ptr<FakeTranslator>>("fallback");
        QTest::addColumn<bool>("missingKey");
        QTest::addColumn<bool>("missingCodex");
        QTest::addColumn<QString>("description");
        // Each row its own translators: they record their calls.
        const auto noKey = [] {
            return FakeTranslator::failingWith(
                DeepLTranslationError(DeepLTranslationError::Kind::missingAPIKey));
        };
        const auto deepLDown = [] {
            return FakeTranslator::failingWith(NetworkError(NetworkError::Kind::timedOut));
        };
        const auto noCodex = [] {
            return FakeTranslator::failingWith(
                CodexTranslationError(CodexTranslationError::Kind::executableNotFound));
        };
        const auto codexFailed = [] {
            return FakeTranslator::failingWith(CodexTranslationError(CodexTranslationError::Kind::timedOut));
        };
        const QString keyText = u"Добавьте DeepL API key в настройках Lexorin."_qs;
        const QString codexText =
            u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;
        // The key text already ends in a period, so the two messages are joined with a single
        // space.
        QTest::newRow("no key, no tool")
            << noKey() << noCodex() << true << true << keyText + u' ' + codexText;
        QTest::newRow("no key, the tool failed")
            << noKey() << codexFailed() << true << false
            << keyText + u" Codex отвечает слишком долго — перевод можно ввести вручную"_qs;
        // The network description is followed by ". " before the tool text, unlike the rows above,
        // whose key text already ends in a period.
        QTest::newRow("DeepL failed, no tool")
            << deepLDown() << noCodex() << false << true
            << NetworkError(NetworkError::Kind::timedOut).description() + u". "_qs + codexText;
    }

    void aTranslatorThatNeverRanIsReportedWithTheOther()
    {
        QFETCH(std::shared_ptr<FakeTranslator>, primary);
        QFETCH(std::shared_ptr<FakeTranslator>, fallback);
        QFETCH(bool, missingKey);
        QFETCH(bool, missingCodex);
        QFETCH(QString, description);
        FallbackTranslationService service(primary, fallback);
        const Outcome<QString> outcome = awaited(service.translate(u"word"_qs, {}));
        // errorAs returns an empty optional when the error is of another type, so the QVERIFY
        // below also checks that the type is TranslationChainError.
        const std::optional<TranslationChainError> chain = outcome.errorAs<TranslationChainError>();
        QVERIFY(chain);
        QCOMPARE(chain->description(), description);
        QCOMPARE(TranslationChainError::isMissingDeepLKey(outcome.error), missingKey);
        QCOMPARE(TranslationChainError::isMissingCodex(outcome.error), missingCodex);
        // Each half of the chain keeps its own failure: the primary is missing setup exactly when
        // the key is missing, and the fallback exactly when the tool is missing.
        QCOMPARE(TranslationChainError::isMissingSetUp(chain->primaryFailure()), missingKey);
        QCOMPARE(TranslationChainError::isMissingSetUp(chain->fallbackFailure()), missingCodex);
        // The fallback is asked once, with the original text, even when the primary failed only
        // for lack of setup.
        QCOMPARE(fallback->calls(), QStringList{u"word"_qs});
    }

    void validationAcceptsOnlyRussian_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<std::optional<QString>>("accepted");
        // The accepted answer is trimmed of spaces and the newline.
        QTest::newRow("padded word") << u"  яблоко \n"_qs << std::optional(u"яблоко"_qs);
        QTest::newRow("latin only") << u"apple"_qs << std::optional<QString>();
        // A single ё or Ё counts as Russian, while the Ukrainian letters ї and і alone do not.
        QTest::newRow("only yo") << u"ё"_qs << std::optional(u"ё"_qs);
        QTest::newRow("only capital yo") << u" Ё "_qs << std::optional(u"Ё"_qs);
        QTest::newRow("ukrainian only") << u"їі"_qs << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
    }

    void validationAcceptsOnlyRussian()
    {
        QFETCH(QString, answer);
        QFETCH(std::optional<QString>, accepted);
        RussianTranslationValidationService service(FakeTranslator::answering(answer));
        const Outcome<QString> outcome = awaited(service.translate(u"word"_qs, {}));
        QCOMPARE(outcome.value, accepted);
        // Every rejection, whatever the answer was, carries the same validation message.
        if (!accepted) {
            QCOMPARE(outcome.errorAs<TranslationValidationError>()->description(),
                     u"Перевод не содержит русских слов"_qs);
        }
    }

    void validationPassesErrorsThrough()
    {
        // An error from the inner translator passes through with its own type and kind; it is not
        // replaced by the validation error.
        RussianTranslationValidationService service(
            FakeTranslator::failingWith(DeepLTranslationError(DeepLTranslationError::Kind::missingAPIKey)));
        QCOMPARE(awaited(service.translate(u"word"_qs, {})).errorAs<DeepLTranslationError>()->kind(),
                 DeepLTranslationError::Kind::missingAPIKey);
    }

    void validatorLooksAtTheTextAsGiven()
    {
        QVERIFY(!RussianTranslationValidator::isValid(QString()));
        // One Russian letter among Latin words is enough, because the text is checked as given,
        // untrimmed.
        QVERIFY(RussianTranslationValidator::isValid(u"Hello ё world"_qs));
        // Cyrillic letters outside the Russian alphabet do not count.
        QVERIFY(!RussianTranslationValidator::isValid(u"ђ Ѓ ї"_qs));
    }

    void captureTextNormalisation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("normalized");
        QTest::addColumn<QString>("youGlish"); // empty: no link
        // Runs of tabs, newlines and spaces collapse into one space, and that space appears as %20
        // in the link.
        QTest::newRow("inner tab, newline and space")
            << u"  ice \t\n cream  "_qs << std::optional(u"ice cream"_qs)
            << u"https://youglish.com/pronounce/ice%20cream/english"_qs;
        // Text that is only whitespace gives no normalised text and no link.
        QTest::newRow("only spaces and newlines") << u" \n \t "_qs << std::optional<QString>() << QString();
        // The slash is escaped as %2F, so the phrase stays in one path segment.
        QTest::newRow("slash is escaped") << u"and/or"_qs << std::optional(u"and/or"_qs)
                                          << u"https://youglish.com/pronounce/and%2For/english"_qs;
        // The unreserved characters - _ . ~ are kept as they are.
        QTest::newRow("unreserved kept") << u"e-mail_v2.0~x"_qs << std::optional(u"e-mail_v2.0~x"_qs)
                                         << u"https://youglish.com/pronounce/e-mail_v2.0~x/english"_qs;
        // Non-ASCII letters are percent-encoded as UTF-8 bytes.
        QTest::newRow("accent as UTF-8") << u"café"_qs << std::optional(u"café"_qs)
                                         << u"https://youglish.com/pronounce/caf%C3%A9/english"_qs;
        // ? and # are escaped, so they cannot start a query or a fragment in the link.
        QTest::newRow("question mark and hash") << u"why?#"_qs << std::optional(u"why?#"_qs)
                                                << u"https://youglish.com/pronounce/why%3F%23/english"_qs;
    }

    void captureTextNormalisation()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, normalized);
        QFETCH(QString, youGlish);
        QCOMPARE(QuickCaptureText::normalized(text), normalized);
        // The link builder receives the raw text; the first row shows it normalises the text
        // itself before encoding it.
        const std::optional<QUrl> url = QuickCaptureText::youGlishURL(text);
        QCOMPARE(url.has_value(), !youGlish.isEmpty());
        if (url) {
            // The encoded form is compared, so the exact percent escapes are checked.
            QCOMPARE(QString::fromLatin1(url->toEncoded()), youGlish);
        }
    }

    void captureWorkflow_data()
    {
        QTest::addColumn<std::optional<QString>>("manual");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("translatorAsked");
        QTest::newRow("no manual translation") << std::optional<QString>() << u"автоперевод"_qs << true;
        // A manual translation of spaces only counts as none, so the translator is asked.
        QTest::newRow("manual of spaces only") << std::optional(u"   "_qs) << u"автоперевод"_qs << true;
        // A padded manual translation is trimmed, stored, and used instead of asking the
        // translator.
        QTest::newRow("padded manual") << std::optional(u"  своё \n"_qs) << u"своё"_qs << false;
    }

    void captureWorkflow()
    {
        QFETCH(std::optional<QString>, manual);
        QFETCH(QString, stored);
        QFETCH(bool, translatorAsked);
        QTemporaryDir folder;
        const auto store = std::make_shared<JSONCardStore>(folder.filePath(u"cards.json"_qs));
        const auto translator = FakeTranslator::answering(u"автоперевод"_qs);
        CaptureWorkflow workflow(translator, store);
        // A fixed capture time keeps every run the same.
        const QDateTime now = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

        const Outcome<SaveOutcome> outcome = awaited(workflow.capture(u" apple "_qs, manual, now, {}));
        QVERIFY(outcome.value);
        QCOMPARE(outcome.value->kind(), SaveOutcome::Kind::created);
        QCOMPARE(outcome.value->card().russian, stored);
        // The translator receives the raw " apple ", while the stored card holds the trimmed
        // "apple".
        QCOMPARE(translator->calls(), translatorAsked ? QStringList{u" apple "_qs} : QStringList{});
        QCOMPARE(store->allCards().first().english, u"apple"_qs);
    }

    void captureWorkflowPassesErrorsThrough()
    {
        QTemporaryDir folder;
        const auto store = std::make_shared<JSONCardStore>(folder.filePath(u"cards.json"_qs));
        CaptureWorkflow translatorFails(
            FakeTranslator::failingWith(TranslationError(TranslationError::Kind::inputTooLong)), store);
        // The translator's error is returned unchanged.
        QCOMPARE(awaited(translatorFails.capture(u"word"_qs, {}, QDateTime::currentDateTimeUtc(), {}))
                     .errorAs<TranslationError>()
                     ->kind(),
                 TranslationError::Kind::inputTooLong);

        CaptureWorkflow storeFails(FakeTranslator::answering(u"слово"_qs), store);
        // Blank English text ends in a LexorinError asking for an English word.
        QCOMPARE(awaited(storeFails.capture(u"  "_qs, {}, QDateTime::currentDateTimeUtc(), {}))
                     .errorAs<LexorinError>()
                     ->description(),
                 u"Введите английское слово"_qs);
        // Neither failed capture left a card in the store.
        QVERIFY(store->allCards().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TranslationCombinatorsTest)
#include "tst_translationcombinators.moc"
