/*
 * Exercises LexorinViewModel's capture flow with fake translators, example and sync services, and
 * a real JSONCardStore in a temporary folder. init rebuilds every fake, and makeViewModel reads
 * the members when it is called, so a test swaps a fake first and then builds the view model.
 * Translation runs in tiers: a quick local translator gives a preview and a slower remote one the
 * final answer, while translateWithAI uses a third. Tests watch translationState through recorded
 * signals or by polling with timeouts; later ones cover saving, example caching, batched sync
 * uploads and mode titles.
 */
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "codex/CodexTranslationError.h"
#include "common/LexorinError.h"
#include "common/NetworkError.h"
#include "store/JSONCardStore.h"
#include "translation/DeepLTranslationError.h"
#include "translation/LocalTranslationError.h"
#include "translation/TranslationChainError.h"
#include "translation/TranslationError.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Kind = TranslationState::Kind;

// Lets addColumn and QFETCH carry a shared FakeTranslator through QVariant; the data columns below
// need it.
Q_DECLARE_METATYPE(std::shared_ptr<FakeTranslator>)

// The view model's capture and translation, with fake services and a real store.
class ViewModelCaptureTest : public QObject {
    Q_OBJECT

private:
    // Renewed in init, so each test and data row gets its own cards.json and settings file.
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    std::shared_ptr<FakeTranslator> m_local;
    std::shared_ptr<FakeTranslator> m_remote;
    std::shared_ptr<FakeTranslator> m_ai;
    std::shared_ptr<FakeExampleGenerator> m_examples;
    std::shared_ptr<FakeBackendSync> m_sync;

    // Captures the current fakes; replacing a member afterwards does not reach a view model
    // already built.
    std::unique_ptr<LexorinViewModel> makeViewModel()
    {
        return std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{m_store, m_local, m_remote, m_ai, m_examples,
                                       std::make_shared<FakeDeckGenerator>(), m_sync},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
    }

    // The translation states a view model goes through, recorded from its signals.
    static QList<Kind> recordStates(LexorinViewModel& viewModel, QList<Kind>& states)
    {
        // The view model is both sender and context, so the connection ends with it; states is
        // captured by reference and must outlive the view model.
        QObject::connect(&viewModel, &LexorinViewModel::translationStateChanged, &viewModel,
                         [&states, &viewModel] { states.append(viewModel.translationState().kind); });
        return states;
    }

    static void type(LexorinViewModel& viewModel, const QString& text)
    {
        viewModel.setEnglish(text);
        // Emits the change signal by hand as the text field would; setEnglish alone starts no
        // lookup, which aLateAnswerForOlderTextIsDropped relies on.
        viewModel.englishChanged();
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        m_local = FakeTranslator::answering(u"локальный"_qs);
        m_remote = FakeTranslator::answering(u"удалённый"_qs);
        m_ai = FakeTranslator::answering(u"умный"_qs);
        m_examples = std::make_shared<FakeExampleGenerator>();
        m_sync = std::make_shared<FakeBackendSync>();
    }

    void progressiveSequences_data()
    {
        QTest::addColumn<std::shared_ptr<FakeTranslator>>("local");
        QTest::addColumn<std::shared_ptr<FakeTranslator>>("remote");
        QTest::addColumn<QList<Kind>>("states");
        QTest::addColumn<QString>("russian");
        QTest::addColumn<QString>("message");
        // Local fakes answer after 30 ms and remote ones after 120 ms, so the local tier always
        // reports first.
        const auto localAnswer = FakeTranslator::answering(u"яблоко"_qs, 30ms);
        const auto localLatin = FakeTranslator::answering(u"apple"_qs, 30ms);
        const auto localFails = FakeTranslator::failingWith(LexorinError(u"D1"_qs), 30ms);
        const auto remoteAnswer = FakeTranslator::answering(u"яблочко"_qs, 120ms);
        const auto remoteFails = FakeTranslator::failingWith(LexorinError(u"D2"_qs), 120ms);
        // A Russian local answer shows as localPreview, then the remote answer replaces it as
        // ready.
        QTest::newRow("local, then remote")
            << localAnswer << remoteAnswer << QList<Kind>{Kind::loading, Kind::localPreview, Kind::ready}
            << u"яблочко"_qs << QString();
        // A failing remote keeps the local answer, ending as localOnly with no message.
        QTest::newRow("local, remote fails")
            << localAnswer << remoteFails << QList<Kind>{Kind::loading, Kind::localPreview, Kind::localOnly}
            << u"яблоко"_qs << QString();
        // A Latin-only local answer is not shown, so there is no preview state.
        QTest::newRow("local not Russian, remote")
            << localLatin << remoteAnswer << QList<Kind>{Kind::loading, Kind::ready} << u"яблочко"_qs
            << QString();
        // When both fail, the remote error's text is shown followed by the instruction to type the
        // translation.
        QTest::newRow("both fail") << localFails << remoteFails << QList<Kind>{Kind::loading, Kind::failed}
                                   << QString() << u"D2. Введите перевод вручную."_qs;

        // The chain as the application composes it: what really happened, and what to do.
        const auto noKey =
            std::make_exception_ptr(DeepLTranslationError(DeepLTranslationError::Kind::missingAPIKey));
        const auto deepLDown = std::make_exception_ptr(NetworkError(NetworkError::Kind::timedOut));
        const auto noCodex =
            std::make_exception_ptr(CodexTranslationError(CodexTranslationError::Kind::executableNotFound));
        // Both chain links failed for want of setup, so the message tells the learner to add a
        // DeepL key.
        const auto nothingSetUp = FakeTranslator::failingWith(TranslationChainError(noKey, noCodex), 120ms);
        const auto deepLTriedNoCodex =
            FakeTranslator::failingWith(TranslationChainError(deepLDown, noCodex), 120ms);
        const auto noEntry =
            FakeTranslator::failingWith(LocalTranslationError(LocalTranslationError::Kind::noEntry), 30ms);
        QTest::newRow("local, no key and no tool")
            << localAnswer << nothingSetUp << QList<Kind>{Kind::loading, Kind::localPreview, Kind::localOnly}
            << u"яблоко"_qs << u"нет ключа DeepL — добавьте его в настройках (Ctrl+,)"_qs;
        // Here DeepL was tried and timed out, so no key hint is given and the message stays empty.
        QTest::newRow("local, DeepL failed and no tool")
            << localAnswer << deepLTriedNoCodex
            << QList<Kind>{Kind::loading, Kind::localPreview, Kind::localOnly} << u"яблоко"_qs << QString();
        // A missing dictionary entry together with no key gives one sentence naming both causes.
        QTest::newRow("no entry, no key and no tool")
            << noEntry << nothingSetUp << QList<Kind>{Kind::loading, Kind::failed} << QString()
            << u"Слова нет в офлайн-словаре, а ключа DeepL нет — введите перевод вручную или добавьте ключ "
               "DeepL в настройках (Ctrl+,)."_qs;
        QTest::newRow("no entry, the refiner failed")
            << noEntry << FakeTranslator::failingWith(NetworkError(NetworkError::Kind::timedOut), 120ms)
            << QList<Kind>{Kind::loading, Kind::failed} << QString()
            << u"Слова нет в офлайн-словаре. Сервер не ответил вовремя. Введите перевод вручную."_qs;
        // The local error's own text opens the message before the key hint.
        QTest::newRow("local down, no key and no tool")
            << localFails << nothingSetUp << QList<Kind>{Kind::loading, Kind::failed} << QString()
            << u"D1, и ключа DeepL нет — введите перевод вручную или добавьте ключ DeepL в настройках (Ctrl+,)."_qs;
    }

    void progressiveSequences()
    {
        QFETCH(std::shared_ptr<FakeTranslator>, local);
        QFETCH(std::shared_ptr<FakeTranslator>, remote);
        QFETCH(QList<Kind>, states);
        QFETCH(QString, russian);
        QFETCH(QString, message);
        m_local = local;
        m_remote = remote;
        const auto viewModel = makeViewModel();
        QList<Kind> seen;
        recordStates(*viewModel, seen);
        // Surrounding spaces and the newline are trimmed before translating, as the english() and
        // remote-call checks show.
        viewModel->captureSelection(u"  apple \n"_qs);
        // Waits for as many states as expected; the extra 50 ms then catches any state that should
        // not have come.
        QVERIFY(QTest::qWaitFor([&] { return seen.size() == states.size(); }, 3000));
        QTest::qWait(50);
        QCOMPARE(seen, states);
        QCOMPARE(viewModel->russian(), russian);
        QCOMPARE(viewModel->translationState().message, message);
        QCOMPARE(viewModel->english(), u"apple"_qs);
        // The trimmed text reached the remote tier in every row, even where it failed.
        QCOMPARE(remote->calls().last(), u"apple"_qs);
    }

    void aKnownCardAnswersWithoutAnyService()
    {
        // Stored with a capital and an accent to show the lookup folds case, accents and
        // surrounding spaces.
        m_store->upsert(u"Café"_qs, u"кафе"_qs, QDateTime::currentDateTimeUtc());
        m_store->upsert(u"pear"_qs, u"pear"_qs,
                        QDateTime::currentDateTimeUtc()); // not Russian: never a match
        const auto viewModel = makeViewModel();
        type(*viewModel, u" cafe "_qs);
        // A known card answers at once, with no wait and no service call.
        QCOMPARE(viewModel->translationState().kind, Kind::cached);
        QCOMPARE(viewModel->russian(), u"кафе"_qs);
        type(*viewModel, u"pear"_qs);
        // The stored pear translation is not Russian, so the card is skipped and a normal lookup
        // starts; each tier is called exactly once.
        QCOMPARE(viewModel->translationState().kind, Kind::loading);
        QTest::qWait(250);
        QCOMPARE(m_remote->calls(), QStringList{u"pear"_qs});
        QCOMPARE(m_local->calls(), QStringList{u"pear"_qs});
    }

    void typingIsDebounced()
    {
        const auto viewModel = makeViewModel();
        type(*viewModel, u"ap"_qs);
        QTest::qWait(60); // well inside the 150 ms debounce, even on a busy machine
        type(*viewModel, u"apple"_qs);
        QVERIFY(QTest::qWaitFor([&] { return viewModel->translationState().kind == Kind::ready; }, 2000));
        // Only the text present when the debounce ran reaches the services.
        QCOMPARE(m_remote->calls(), QStringList{u"apple"_qs});
        QCOMPARE(m_local->calls(), QStringList{u"apple"_qs});
    }

    void clearingTheFieldResets()
    {
        const auto viewModel = makeViewModel();
        viewModel->captureSelection(u"apple"_qs);
        QVERIFY(QTest::qWaitFor([&] { return viewModel->translationState().kind == Kind::ready; }, 2000));
        // White space counts as empty: the state returns to idle and the old Russian is cleared.
        type(*viewModel, u"  "_qs);
        QCOMPARE(viewModel->translationState().kind, Kind::idle);
        QCOMPARE(viewModel->russian(), QString());
    }

    void aLateAnswerForOlderTextIsDropped()
    {
        // Local fails at once and the remote answer takes 400 ms, so the edit at 50 ms lands
        // before any answer.
        m_remote = FakeTranslator::answering(u"поздно"_qs, 400ms);
        m_local = FakeTranslator::failingWith(LexorinError(u"нет"_qs));
        const auto viewModel = makeViewModel();
        viewModel->captureSelection(u"apple"_qs);
        QTest::qWait(50);
        viewModel->setEnglish(u"apples"_qs); // edited without a new translation yet
        QTest::qWait(500);
        // The answer for apple arrives after the edit and is dropped because it no longer matches
        // the text; the state stays loading.
        QCOMPARE(viewModel->russian(), QString());
        QCOMPARE(viewModel->translationState().kind, Kind::loading);
    }

    void theLearnersOwnTranslationWins()
    {
        m_remote = FakeTranslator::answering(u"машинный"_qs, 400ms);
        const auto viewModel = makeViewModel();
        viewModel->captureSelection(u"apple"_qs);
        QTest::qWait(50);
        // The typed translation, kept exactly with its spaces, arrives while the 400 ms remote
        // call is still pending.
        viewModel->updateRussianManually(u" своё "_qs);
        QTest::qWait(500);
        // The later machine answer does not overwrite it.
        QCOMPARE(viewModel->russian(), u" своё "_qs);
        QCOMPARE(viewModel->translationState().kind, Kind::ready);
    }

    void aTypedTranslationIsNeverCreditedToAI_data()
    {
        QTest::addColumn<std::shared_ptr<FakeTranslator>>("ai");
        QTest::addColumn<Kind>("aiOutcome");
        // Whether the AI failed or answered, a typed translation clears the AI credit and sets the
        // own-translation message.
        QTest::newRow("after the AI failed") << FakeTranslator::failingWith(CodexTranslationError(
                                                    CodexTranslationError::Kind::executableNotFound))
                                             << Kind::failed;
        QTest::newRow("after the AI answered") << FakeTranslator::answering(u"умный"_qs) << Kind::ready;
    }

    void aTypedTranslationIsNeverCreditedToAI()
    {
        QFETCH(std::shared_ptr<FakeTranslator>, ai);
        QFETCH(Kind, aiOutcome);
        m_ai = ai;
        const auto viewModel = makeViewModel();
        viewModel->setEnglish(u"apple"_qs);
        viewModel->translateWithAI();
        QVERIFY(QTest::qWaitFor([&] { return viewModel->translationState().kind == aiOutcome; }, 2000));
        viewModel->updateRussianManually(u"яблоко"_qs);
        QVERIFY(!viewModel->translatedByAI());
        QCOMPARE(viewModel->translationState(), (TranslationState{Kind::ready, u"Готово — ваш перевод"_qs}));
        QCOMPARE(viewModel->russian(), u"яблоко"_qs);
    }

    void translateNowAndWithAI()
    {
        const auto viewModel = makeViewModel();
        // Empty text fails at once without calling any translator.
        viewModel->translateNow();
        QCOMPARE(viewModel->translationState(), TranslationState::failed(u"Введите английское слово"_qs));
        QVERIFY(m_remote->calls().isEmpty());

        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        // Makes the stored apple card known, so the AI answer below shows the known-card shortcut
        // is bypassed.
        viewModel->reload();
        viewModel->setEnglish(u"apple"_qs);
        viewModel->translateWithAI(); // no known-card shortcut
        QVERIFY(QTest::qWaitFor([&] { return viewModel->translationState().kind == Kind::ready; }, 2000));
        QCOMPARE(viewModel->russian(), u"умный"_qs);
        QVERIFY(viewModel->translatedByAI());

        // A new view model is built because the first still holds the answering AI fake.
        m_ai = FakeTranslator::failingWith(TranslationError(TranslationError::Kind::emptyTranslation));
        const auto failing = makeViewModel();
        failing->setEnglish(u"apple"_qs);
        failing->translateWithAI();
        QVERIFY(QTest::qWaitFor([&] { return failing->translationState().kind == Kind::failed; }, 2000));
        // The error's own text followed by the same manual-entry instruction the chain failures
        // use.
        QCOMPARE(failing->translationState().message,
                 u"Перевод не найден — его можно ввести вручную. Введите перевод вручную."_qs);
    }

    void savingCreatesOrUpdates()
    {
        const auto viewModel = makeViewModel();
        viewModel->setEnglish(u"apple"_qs);
        viewModel->updateRussianManually(u"яблоко"_qs);
        QVERIFY(viewModel->saveCapturedCard());
        QCOMPARE(viewModel->toast(), std::optional(u"Сохранено в колоду"_qs));
        QCOMPARE(viewModel->english(), QString());
        QCOMPARE(viewModel->russian(), QString());
        QCOMPARE(viewModel->translationState().kind, Kind::idle);
        QCOMPARE(viewModel->cards().size(), 1);

        // Differs only in case from the saved card, so that card is updated rather than a second
        // one added.
        viewModel->setEnglish(u"Apple"_qs);
        viewModel->updateRussianManually(u"яблочко"_qs);
        QVERIFY(viewModel->saveCapturedCard());
        QCOMPARE(viewModel->toast(), std::optional(u"Карточка обновлена"_qs));
        QCOMPARE(viewModel->cards().first().russian, u"яблочко"_qs);

        viewModel->setEnglish(u"pear"_qs);
        // No Russian: the save is refused and the typed English stays in the field.
        QVERIFY(!viewModel->saveCapturedCard());
        QCOMPARE(viewModel->toast(), std::optional(u"Добавьте перевод"_qs));
        QCOMPARE(viewModel->english(), u"pear"_qs); // a failed save changes nothing else
    }

    void whiteSpaceCaptureChangesNothing()
    {
        const auto viewModel = makeViewModel();
        viewModel->setEnglish(u"kept"_qs);
        QList<Kind> seen;
        recordStates(*viewModel, seen);
        // White space only: the field keeps its text and no state change is signalled.
        viewModel->captureSelection(u" \n\t "_qs);
        QCOMPARE(viewModel->english(), u"kept"_qs);
        QVERIFY(seen.isEmpty());
    }

    void examplesAreCachedByFoldedTerm()
    {
        const auto viewModel = makeViewModel();
        // Without text the request fails immediately with a prompt to select a word.
        viewModel->generateCaptureExamples();
        QCOMPARE(viewModel->captureExampleGenerationState(),
                 ExampleGenerationState::failed(u"Сначала выделите слово или фразу"_qs));

        viewModel->setEnglish(u"Run"_qs);
        viewModel->generateCaptureExamples();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return viewModel->captureExampleGenerationState().kind == ExampleGenerationState::Kind::ready;
            },
            2000));
        QCOMPARE(viewModel->captureExamples().size(), 3);
        // Same folded term as Run, so the cached examples are ready at once and the generator was
        // called only once, with the first spelling.
        viewModel->setEnglish(u" run "_qs);
        viewModel->generateCaptureExamples();
        QCOMPARE(viewModel->captureExampleGenerationState().kind, ExampleGenerationState::Kind::ready);
        QCOMPARE(m_examples->calls, QStringList{u"Run"_qs});

        // Set before the next request; the failure's text is shown unchanged.
        m_examples->failure = LexorinError(u"Codex не смог создать три корректных примера"_qs);
        viewModel->setEnglish(u"walk"_qs);
        viewModel->generateCaptureExamples();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return viewModel->captureExampleGenerationState().kind ==
                       ExampleGenerationState::Kind::failed;
            },
            2000));
        QCOMPARE(viewModel->captureExampleGenerationState().message,
                 u"Codex не смог создать три корректных примера"_qs);
    }

    void aBurstOfChangesUploadsTheLastStateOnce()
    {
        const auto viewModel = makeViewModel();
        // The view model uploads once on start; waiting for synced and clearing the list isolates
        // the burst.
        QVERIFY(QTest::qWaitFor([&] { return viewModel->syncState() == SyncState::synced; }, 2000));
        m_sync->uploads.clear();
        for (int i = 0; i < 10; ++i) {
            m_store->upsert(u"word %1"_qs.arg(i), u"слово"_qs, QDateTime::currentDateTimeUtc());
            viewModel->reload();
            // Each reload marks sync as pending right away, before any upload runs.
            QCOMPARE(viewModel->syncState(), SyncState::syncing);
        }
        QVERIFY(QTest::qWaitFor([&] { return viewModel->syncState() == SyncState::synced; }, 2000));
        // Extra time to catch a second upload that should not happen.
        QTest::qWait(200);
        QCOMPARE(m_sync->uploads.size(), 1);
        // The single upload carries the final deck: all ten cards and ten events.
        QCOMPARE(m_sync->uploads.first().cards, 10);
        QCOMPARE(m_sync->uploads.first().events, 10);
    }

    void aFailedUploadIsUnavailable()
    {
        // The first upload at start fails, so the state ends unavailable.
        m_sync->failure = LexorinError(u"Backend отклонил синхронизацию (HTTP 500)"_qs);
        const auto viewModel = makeViewModel();
        QVERIFY(QTest::qWaitFor([&] { return viewModel->syncState() == SyncState::unavailable; }, 2000));
        QVERIFY(!viewModel->toast()); // no message: only the state
    }

    void anUnreadableDeckShowsItsError()
    {
        QFile deck(m_folder->filePath(u"cards.json"_qs));
        QVERIFY(deck.open(QIODevice::WriteOnly));
        // Valid JSON that is not a deck, so reading it fails.
        deck.write("{}");
        deck.close();
        const auto viewModel = makeViewModel();
        QCOMPARE(viewModel->toast(), std::optional(u"Не удалось прочитать локальную колоду"_qs));
        QVERIFY(viewModel->cards().isEmpty());
        QTest::qWait(200);
        // Nothing is uploaded from a deck that could not be read.
        QVERIFY(m_sync->uploads.isEmpty());
    }

    void modes()
    {
        const auto viewModel = makeViewModel();
        // Capture is the starting mode.
        QCOMPARE(viewModel->mode(), Mode::capture);
        viewModel->selectMode(Mode::dashboard);
        QCOMPARE(viewModel->mode(), Mode::dashboard);
        QCOMPARE(Modes::title(Mode::capture), u"Добавить"_qs);
        QCOMPARE(Modes::title(Mode::recommendations), u"Колоды"_qs);
        QCOMPARE(Modes::title(Mode::tutor), u"AI Tutor"_qs);
    }
};

QTEST_GUILESS_MAIN(ViewModelCaptureTest)
#include "tst_viewmodelcapture.moc"
