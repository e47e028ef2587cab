/*
 * Drives the games tab end to end in a real QML window, with real speech controllers and a deck
 * stored in JSON. Each test gets a fresh temporary folder, store, view model and loaded content
 * view from init. It finds screen items by objectName and clicks them by emitting their clicked
 * signal. It checks the outcome three ways: on screen, on the VoicePracticeSession that sits under
 * the game screen, and in the stored cards. Spoken answers go to a local HTTP server that
 * transcriberSays scripts with one transcript. Its URL is written to the default settings, which
 * cleanup removes again, so the next test starts with no server.
 */
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "SettingsController.h"
#include "SpeechRecognitionController.h"
#include "TestHttpServer.h"
#include "VoicePracticeSession.h"
#include "store/JSONCardStore.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// The games tab with the real screens and the real speech controllers: the prompt is
// spoken by the system's synthesizer, the answer recorded from the test session's
// microphone through QAudioSource and sent to a stand-in transcription server, which
// answers a scripted transcript; the verdict is recorded in a real deck.
class VoiceGamesTest : public QObject {
    Q_OBJECT

private:
    // Holds the deck file and the settings file. It is replaced in each init, so no test sees
    // another test's cards or settings.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Shared with the view model. Tests seed cards here directly and read verdicts back from it,
    // which is why openGamesTab reloads the view model first.
    std::shared_ptr<JSONCardStore> m_store;
    // Tests set its failure or withoutExamples to steer how cloze prompts are built.
    std::shared_ptr<FakeExampleGenerator> m_examples;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    // Owns the window. It must be destroyed before the view model, presenter and settings
    // controller it was given in init.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Null until transcriberSays is called; reset in cleanup.
    std::unique_ptr<TestHttpServer> m_transcriber;
    // Non-owning pointer into the engine's root objects. It is valid only until the engine is
    // reset.
    QQuickWindow* m_window = nullptr;

    QQuickItem* item(const QString& objectName) const
    {
        // Searches from the window's root on every call, so the result reflects the screen as it
        // is now. Text and shown treat a null result as empty and hidden.
        return findQuickItem(windowRoot(*m_window), objectName);
    }
    QString text(const QString& objectName) const
    {
        const QQuickItem* found = item(objectName);
        // Gives an empty string for a missing item, so a comparison fails instead of dereferencing
        // null.
        return found ? found->property("text").toString() : QString();
    }
    bool shown(const QString& objectName) const
    {
        const QQuickItem* found = item(objectName);
        // True only when the item exists and is visible.
        return found && found->isVisible();
    }
    void click(const QString& objectName)
    {
        QQuickItem* found = item(objectName);
        // A failed check records the failure and returns from click alone. The calling test
        // carries on and usually fails at its next check.
        QVERIFY2(found, qPrintable(objectName));
        QVERIFY2(found->isVisible() && found->isEnabled(), qPrintable(objectName));
        // Emits the signal directly instead of synthesising a mouse event, so the handlers run
        // synchronously. The visible and enabled checks above stand in for what a real click would
        // require.
        QMetaObject::invokeMethod(found, "clicked");
    }
    // The state behind the game screen shown.
    VoicePracticeSession* session(const QString& game) const
    {
        const QQuickItem* screen = item(u"voiceGame-"_qs + game);
        // Null both when no screen named voiceGame- plus the game is present and when it has no
        // child named voicePracticeSession.
        return screen ? screen->findChild<VoicePracticeSession*>(u"voicePracticeSession"_qs) : nullptr;
    }
    Card storedCard(const QString& english) const
    {
        // Linear scan by English term that returns the first match. An unknown term gives a
        // default Card.
        for (const Card& card : m_store->allCards()) {
            if (card.english == english) {
                return card;
            }
        }
        return {};
    }

    // The stand-in transcription server answers `transcript` to every request.
    void transcriberSays(const QByteArray& transcript)
    {
        // A new server per call, so a second call, as in the Russian test, starts with its own
        // queue and URL.
        m_transcriber = std::make_unique<TestHttpServer>();
        // Answers the first request the client makes. The transcription upload is therefore the
        // second request, which is why the exercise test reads the language from index 1.
        m_transcriber->enqueue({200, R"({"status":"ok"})"});
        // Forty replies cover every recording one test makes; threeTimesNotHeard makes three.
        for (int answer = 0; answer < 40; ++answer) {
            // The transcript is pasted raw into the JSON, so it must not contain quotes or
            // backslashes; an empty one yields "text": "".
            m_transcriber->enqueue({200, R"({"text": ")" + transcript + R"("})"});
        }
        // Writes to the default LexorinSettings, not to the conf file in the temporary folder.
        // That is why cleanup has to remove this key.
        LexorinSettings().setStoredValue(LexorinSettings::speechRecognitionURLKey,
                                         m_transcriber->url(u"/v1/audio/transcriptions"_qs).toString());
    }

    bool settingsWindowShown() const
    {
        const QWindowList windows = QGuiApplication::topLevelWindows();
        return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow* window) {
            // The settings window is recognised by its visible title among all top-level windows.
            return window->isVisible() && window->title() == u"Настройки Lexorin";
        });
    }

    void openGamesTab()
    {
        // Reload makes the view model see the cards the test put straight into the store.
        m_viewModel->reload();
        m_viewModel->selectModeIndex(2);
        // Waiting for the vocabulary view is what confirms that mode index 2 brought up the games
        // tab.
        QTRY_VERIFY(shown(u"activeVocabularyView"_qs));
    }

private slots:
    // Set once before any init, so every speech controller built later sees it.
    void initTestCase() { qputenv("LEXORIN_SPEECH_ENGINE", "flite"); }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        m_examples = std::make_shared<FakeExampleGenerator>();
        // All three translators answer a dash, and the deck generator and backend sync are fakes.
        // No test reaches a network service except the scripted transcriber.
        m_viewModel = std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{m_store, FakeTranslator::answering(u"—"_qs),
                                       FakeTranslator::answering(u"—"_qs), FakeTranslator::answering(u"—"_qs),
                                       m_examples, std::make_shared<FakeDeckGenerator>(),
                                       std::make_shared<FakeBackendSync>()},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_presenter = std::make_unique<CapturePresenter>();
        // Opens the same conf file as the view model, so both read one set of settings.
        m_settingsController =
            std::make_unique<SettingsController>(LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        // The engine gets references, not ownership, of the view model, presenter and settings
        // controller. Those must outlive it, which cleanup's order respects.
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        // The content view's root object is expected to be a QQuickWindow; anything else fails
        // here.
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        // Waits until the window is exposed, so items have geometry and visibility before the
        // first lookup.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        // Destroys the engine before the view model it references. The presenter and settings
        // controller are replaced by the next init.
        m_engine.reset();
        m_viewModel.reset();
        m_transcriber.reset();
        LexorinSettings().removeStoredValue(LexorinSettings::speechRecognitionURLKey);
    }

    void anEmptyDeckOffersNoGame()
    {
        openGamesTab();
        QVERIFY(shown(u"activeGamesEmptyState"_qs));
        QVERIFY(!shown(u"activeGameGrid"_qs));
        // With no cards the share is zero, not a division by zero.
        QCOMPARE(text(u"activeVocabularyPercent"_qs), u"0%"_qs);
    }

    void theHub()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        const Card pear = m_store->upsert(u"pear"_qs, u"груша"_qs, QDateTime::currentDateTimeUtc()).card();
        m_store->recordContextUse(pear.id, QDateTime::currentDateTimeUtc()); // building, progress 1/6
        openGamesTab();
        QVERIFY(shown(u"activeGameGrid"_qs));
        QVERIFY(!shown(u"activeGamesEmptyState"_qs));
        QCOMPARE(text(u"activeVocabularyPercent"_qs), u"8%"_qs); // (0 + 1/6) / 2 = 8.3 %
        // Apple has no context use, so it counts as passive, while pear counts as building.
        QCOMPARE(text(u"passiveVocabularyCountValue"_qs), u"1"_qs);
        QCOMPARE(text(u"buildingVocabularyCountValue"_qs), u"1"_qs);
        QCOMPARE(text(u"activeVocabularyCountValue"_qs), u"0"_qs);
        for (const char* game : {"shadowing", "meaning", "cloze", "roleplay"}) {
            QVERIFY2(shown(u"activeGame-"_qs + QLatin1StringView(game)), game);
        }
        // Saves to the current working directory; the save fails the test if the file cannot be
        // written.
        QVERIFY(m_window->grabWindow().save(u"voice-games-hub.png"_qs));
    }

    void eachGameThroughOneExercise_data()
    {
        QTest::addColumn<QString>("game");
        QTest::addColumn<QByteArray>("transcript");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("correct");
        QTest::addColumn<QString>("answer");
        QTest::newRow("shadowing") << u"shadowing"_qs << QByteArray("Apple") << u"apple"_qs << true
                                   << u"Ответ: apple"_qs;
        QTest::newRow("shadowing, wrong")
            << u"shadowing"_qs << QByteArray("banana") << u"apple"_qs << false << u"Ответ: apple"_qs;
        QTest::newRow("meaning") << u"meaning"_qs << QByteArray("яблоко") << u"apple"_qs << true
                                 << u"Ответ: яблоко"_qs;
        QTest::newRow("cloze") << u"cloze"_qs << QByteArray("apple")
                               << u"Complete the missing word aloud. beep one"_qs << true
                               << u"Ответ: apple"_qs;
        QTest::newRow("roleplay") << u"roleplay"_qs << QByteArray("I ate an apple today")
                                  << u"Tell me about a real situation using the expression apple."_qs << true
                                  << u"Используйте в ответе: apple"_qs;
    }
    // Runs once per data row, each with its own init, deck of one and transcript.
    void eachGameThroughOneExercise()
    {
        QFETCH(QString, game);
        QFETCH(QByteArray, transcript);
        QFETCH(QString, prompt);
        QFETCH(bool, correct);
        QFETCH(QString, answer);
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc()); // a deck of one
        transcriberSays(transcript);
        openGamesTab();

        click(u"activeGame-"_qs + game);
        QTRY_VERIFY(shown(u"voiceGame-"_qs + game));
        QVERIFY(!shown(u"activeVocabularyView"_qs));
        // The counter reads correct/attempts, so it starts at 0/0 and reads 1/1 or 0/1 after one
        // verdict.
        QCOMPARE(text(u"voiceGameSessionCounter"_qs), u"0/0"_qs);
        VoicePracticeSession* practice = session(game);
        QVERIFY(practice);
        // The prompt is spoken before listening can start; the speak button is awaited only after
        // it.
        QTRY_COMPARE(practice->spokenPrompt(), prompt);
        QVERIFY(!practice->promptLoading());
        QTRY_VERIFY(shown(u"voiceGameSpeakButton"_qs) && item(u"voiceGameSpeakButton"_qs)->isEnabled());
        QVERIFY(!shown(u"voiceGameCheckButton"_qs));

        // Answering aloud: the status follows the listening, the server hears the language.
        click(u"voiceGameSpeakButton"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(text(u"voiceGameStatus"_qs), u"Говорите — Lexorin слушает"_qs, 5000);
        QVERIFY(!shown(u"voiceGameSpeakButton"_qs));
        // Waits for the upload. Its multipart body holds the language field's value between a
        // blank line and a CRLF: ru for the meaning game, en for the others.
        QTRY_VERIFY_WITH_TIMEOUT(m_transcriber->requests().size() >= 2, 5000);
        QVERIFY(m_transcriber->requests()[1].body.contains(game == u"meaning" ? "\r\n\r\nru\r\n"
                                                                              : "\r\n\r\nen\r\n"));

        // "Проверить" twice: one verdict, one attempt recorded.
        click(u"voiceGameCheckButton"_qs);
        // The second press bypasses click's visible and enabled checks, because the button may
        // already be hidden after the first press. The store counts below prove only one attempt
        // was recorded.
        QMetaObject::invokeMethod(item(u"voiceGameCheckButton"_qs), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(practice->hasResult(), 10000);
        QCOMPARE(practice->result(), correct);
        QVERIFY(shown(u"voiceGameResult"_qs));
        QCOMPARE(text(u"voiceGameVerdict"_qs), correct ? u"Засчитано"_qs : u"Попробуйте ещё раз позже"_qs);
        QCOMPARE(text(u"voiceGameTranscript"_qs), u"Вы сказали: "_qs + QString::fromUtf8(transcript));
        QCOMPARE(text(u"voiceGameAnswer"_qs), answer);
        QCOMPARE(text(u"voiceGameSessionCounter"_qs), correct ? u"1/1"_qs : u"0/1"_qs);
        // Both calls after a verdict must record nothing; the attempt counts checked next would
        // rise if they did.
        practice->check(); // after the verdict: nothing
        practice->submit();
        const Card card = storedCard(u"apple"_qs);
        // Roleplay records a context use instead of a productive attempt, so its productive count
        // stays 0 whatever the verdict.
        if (game == u"roleplay") {
            QCOMPARE(card.contextUses, 1);
            QCOMPARE(card.productiveAttempts, 0);
        } else {
            QCOMPARE(card.productiveAttempts, 1);
            QCOMPARE(card.productiveCorrect, correct ? 1 : 0);
        }
        QVERIFY(shown(u"voiceGameNextButton"_qs));
        QVERIFY(!shown(u"voiceGameCheckButton"_qs));
        if (game == u"cloze") {
            QVERIFY(m_window->grabWindow().save(u"voice-game-after-verdict.png"_qs));
        }

        // The deck of one: "Следующее" brings the same card back and speaks it again.
        const std::optional<QUuid> first = practice->cardID();
        click(u"voiceGameNextButton"_qs);
        // Advancing clears the result synchronously, while the new prompt arrives later, hence the
        // QTRY on it.
        QVERIFY(!practice->hasResult());
        QCOMPARE(practice->cardID(), first);
        QTRY_COMPARE(practice->spokenPrompt(), prompt);
        QVERIFY(!shown(u"voiceGameResult"_qs));

        // Back to the hub, and in again: the counters start afresh.
        click(u"voiceGameBackButton"_qs);
        QTRY_VERIFY(shown(u"activeVocabularyView"_qs));
        click(u"activeGame-"_qs + game);
        // A new session on re-entry starts the counter again at 0/0.
        QTRY_COMPARE(text(u"voiceGameSessionCounter"_qs), u"0/0"_qs);
    }

    void aClozeWithoutExamplesCanBeRetried()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        // While set, prompt building fails with this message, which the screen shows with a retry
        // button.
        m_examples->failure = LexorinError(u"Codex недоступен"_qs);
        openGamesTab();
        click(u"activeGame-cloze"_qs);
        QTRY_COMPARE(text(u"voiceGamePromptError"_qs), u"Codex недоступен"_qs);
        QVERIFY(shown(u"voiceGameRetryButton"_qs));
        // Speaking stays disabled while there is no prompt to answer.
        QVERIFY(!item(u"voiceGameSpeakButton"_qs)->isEnabled());
        // Cleared before the retry, so the second attempt succeeds.
        m_examples->failure.reset();
        click(u"voiceGameRetryButton"_qs);
        QTRY_COMPARE(session(u"cloze"_qs)->spokenPrompt(), u"Complete the missing word aloud. beep one"_qs);
        QVERIFY(!shown(u"voiceGamePromptError"_qs));
    }

    // A card without an example is passed over with a note, never given a silent prompt;
    // when every card lacks one, the prompt's error stays with its retry.
    void aClozeMovesPastACardWithoutAnExample()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        m_store->upsert(u"pear"_qs, u"груша"_qs, QDateTime::currentDateTimeUtc());
        m_examples->withoutExamples = {u"apple"_qs}; // first in practice order
        const QString withExample = u"pear"_qs;
        const QString without = u"apple"_qs;
        openGamesTab();
        click(u"activeGame-cloze"_qs);
        VoicePracticeSession* practice = nullptr;
        // The assignment sits inside QTRY_VERIFY so it is retried until the game screen and its
        // session exist.
        QTRY_VERIFY(practice = session(u"cloze"_qs));
        QTRY_COMPARE(practice->spokenPrompt(), u"Complete the missing word aloud. beep one"_qs);
        // Apple comes first in practice order but has no example, so the session moves on to pear.
        QCOMPARE(storedCard(withExample).id, *practice->cardID());
        QCOMPARE(text(u"voiceGameClozeNote"_qs),
                 u"Для «%1» нет примера — взята следующая карточка."_qs.arg(without));
        QVERIFY(!shown(u"voiceGamePromptError"_qs));
        QCOMPARE(storedCard(without).productiveAttempts, 0); // passed over, not counted

        // "Следующее" with only the card without an example left to choose: the one with.
        click(u"voiceGameSkipButton"_qs);
        // Skipping pear records it as not known. The next choice then falls on pear again, because
        // apple still has no example; this time no card was passed over, so the note is gone.
        click(u"voiceGameNextButton"_qs);
        QTRY_COMPARE(practice->spokenPrompt(), u"Complete the missing word aloud. beep one"_qs);
        QCOMPARE(storedCard(withExample).id, *practice->cardID());
        QVERIFY(!shown(u"voiceGameClozeNote"_qs));
    }

    void russianWithoutAServerSaysSo()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        openGamesTab();
        // The hub says what judges answers and what the translation game lacks.
        QVERIFY(text(u"activeGamesJudge"_qs).startsWith(u"Английские ответы проверяются офлайн"_qs));
        QVERIFY(shown(u"activeGameNeeds-meaning"_qs));
        QVERIFY(!shown(u"activeGameNeeds-shadowing"_qs));
        click(u"activeGame-meaning"_qs);
        QTRY_VERIFY(shown(u"voiceGameCannotListen"_qs));
        // The prompt is still built and spoken even when answers cannot be heard.
        QTRY_VERIFY(!session(u"meaning"_qs)->spokenPrompt().isEmpty());
        QVERIFY(!item(u"voiceGameSpeakButton"_qs)->isEnabled()); // no control that does nothing
        QVERIFY(shown(u"voiceGameSkipButton"_qs));
        click(u"voiceGameOpenSettingsButton"_qs);
        QTRY_VERIFY(settingsWindowShown());

        // With a server set the game listens again.
        transcriberSays("яблоко");
        click(u"voiceGameBackButton"_qs);
        QTRY_VERIFY(shown(u"activeVocabularyView"_qs));
        QTRY_VERIFY(
            text(u"activeGamesJudge"_qs).startsWith(u"Ответы проверяет сервер распознавания речи"_qs));
        QVERIFY(!shown(u"activeGameNeeds-meaning"_qs));
        click(u"activeGame-meaning"_qs);
        QTRY_VERIFY(shown(u"voiceGameSpeakButton"_qs) && item(u"voiceGameSpeakButton"_qs)->isEnabled());
        QVERIFY(!shown(u"voiceGameCannotListen"_qs));
    }

    // "Пропустить" shows the answer, counts the card as not known today and moves on to
    // another card.
    void skippingACard()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        m_store->upsert(u"pear"_qs, u"груша"_qs, QDateTime::currentDateTimeUtc());
        openGamesTab();
        click(u"activeGame-shadowing"_qs);
        VoicePracticeSession* practice = nullptr;
        QTRY_VERIFY(practice = session(u"shadowing"_qs));
        QTRY_VERIFY(!practice->spokenPrompt().isEmpty());
        // The shadowing prompt is the English term itself, so it can be used to look up the card
        // and to build the expected answer.
        const QString skipped = practice->spokenPrompt();
        click(u"voiceGameSkipButton"_qs);
        QVERIFY(practice->hasResult());
        QCOMPARE(text(u"voiceGameVerdict"_qs), u"Пропущено — повторим позже"_qs);
        QVERIFY(!shown(u"voiceGameTranscript"_qs));
        QCOMPARE(text(u"voiceGameAnswer"_qs), u"Ответ: "_qs + skipped);
        QCOMPARE(text(u"voiceGameSessionCounter"_qs), u"0/1"_qs);
        QVERIFY(!shown(u"voiceGameSkipButton"_qs));
        const Card card = storedCard(skipped);
        // A skip counts as one attempt and not as correct.
        QCOMPARE(card.productiveAttempts, 1);
        QCOMPARE(card.productiveCorrect, 0);
        click(u"voiceGameNextButton"_qs);
        QTRY_VERIFY(!practice->spokenPrompt().isEmpty());
        // With two cards, the next prompt belongs to the card not skipped.
        QVERIFY(practice->spokenPrompt() != skipped);

        // Reopened, the game starts with the card not skipped.
        click(u"voiceGameBackButton"_qs);
        QTRY_VERIFY(shown(u"activeVocabularyView"_qs));
        click(u"activeGame-shadowing"_qs);
        QTRY_VERIFY(session(u"shadowing"_qs) && !session(u"shadowing"_qs)->spokenPrompt().isEmpty());
        QVERIFY(session(u"shadowing"_qs)->spokenPrompt() != skipped);
    }

    // Three recordings in which nothing is heard: each asks again, the third shows the answer.
    void threeTimesNotHeard()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        // Every recording is answered with an empty transcript.
        transcriberSays(""); // the server hears nothing
        openGamesTab();
        click(u"activeGame-shadowing"_qs);
        VoicePracticeSession* practice = nullptr;
        QTRY_VERIFY(practice = session(u"shadowing"_qs));
        for (int attempt = 1; attempt <= VoicePracticeSession::mostNotHeard; ++attempt) {
            QTRY_VERIFY(shown(u"voiceGameSpeakButton"_qs) && item(u"voiceGameSpeakButton"_qs)->isEnabled());
            click(u"voiceGameSpeakButton"_qs);
            QTRY_VERIFY_WITH_TIMEOUT(
                shown(u"voiceGameCheckButton"_qs) && item(u"voiceGameCheckButton"_qs)->isEnabled(), 5000);
            QTest::qWait(300);
            click(u"voiceGameCheckButton"_qs);
            // The count rises once per unrecognised answer. Until it reaches mostNotHeard, the
            // card stays without a result and asks again.
            QTRY_COMPARE_WITH_TIMEOUT(practice->notHeardCount(), attempt, 10000);
            if (attempt < VoicePracticeSession::mostNotHeard) {
                QVERIFY(!practice->hasResult());
                QCOMPARE(text(u"voiceGameRecognitionError"_qs),
                         u"Ответ не распознан — попробуйте ещё раз."_qs);
                QVERIFY(text(u"voiceGameNotHeard"_qs).startsWith(u"Не расслышали: %1 из 3"_qs.arg(attempt)));
            }
        }
        QVERIFY(practice->hasResult());
        QCOMPARE(text(u"voiceGameVerdict"_qs), u"Ответ не расслышан трижды — вот он"_qs);
        QCOMPARE(text(u"voiceGameAnswer"_qs), u"Ответ: apple"_qs);
        QVERIFY(shown(u"voiceGameNextButton"_qs));
        // Three unheard recordings count as a single attempt on the card.
        QCOMPARE(storedCard(u"apple"_qs).productiveAttempts, 1);
    }

    void aCardDeletedDuringItsExercise()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, QDateTime::currentDateTimeUtc());
        m_store->upsert(u"pear"_qs, u"груша"_qs, QDateTime::currentDateTimeUtc());
        transcriberSays("apple");
        openGamesTab();
        click(u"activeGame-shadowing"_qs);
        VoicePracticeSession* practice = nullptr;
        QTRY_VERIFY(practice = session(u"shadowing"_qs));
        QTRY_VERIFY(!practice->spokenPrompt().isEmpty());
        const QUuid current = *practice->cardID();
        // Deleted through the view model, so the open session loses its card at once.
        m_viewModel->deleteCard(current);
        QVERIFY(!practice->hasCard());
        // Without a card, neither building a prompt nor submitting has any effect: no loading, no
        // result and no counted attempt.
        practice->preparePrompt(); // nothing to build
        QVERIFY(!practice->promptLoading());
        practice->submit(); // nothing to judge
        QVERIFY(!practice->hasResult());
        QCOMPARE(practice->sessionAttempts(), 0);
        QCOMPARE(text(u"voiceGameAnswer"_qs), QString());
        // "Следующее" moves on to a card that exists.
        practice->advance();
        QVERIFY(practice->hasCard());
        QVERIFY(*practice->cardID() != current);
    }

    void theClozeSentence_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("cloze");
        // Matching ignores case, and every occurrence is replaced with beep.
        QTest::newRow("any case") << u"I run daily."_qs << u"Run"_qs << u"I beep daily."_qs;
        QTest::newRow("every occurrence") << u"Run, run!"_qs << u"run"_qs << u"beep, beep!"_qs;
        // Accents are ignored when matching, so cafe matches café, and the whole word is replaced.
        QTest::newRow("accents") << u"A café au lait."_qs << u"cafe"_qs << u"A beep au lait."_qs;
        // Only the term's exact form is hidden; an inflected form such as ran is left in place.
        QTest::newRow("an inflected form stays") << u"She ran home."_qs << u"run"_qs << u"She ran home."_qs;
        // A multi-word term is matched as a phrase, ignoring case, and replaced by a single beep.
        QTest::newRow("a phrase") << u"Never Give Up now."_qs << u"give up"_qs << u"Never beep now."_qs;
    }
    void theClozeSentence()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, term);
        QFETCH(QString, cloze);
        // Static, so it is checked directly without a window or session.
        QCOMPARE(VoicePracticeSession::clozeSentence(sentence, term), cloze);
    }
};

// QTEST_MAIN builds the GUI application that the QML engine and window need before the test object
// runs.
QTEST_MAIN(VoiceGamesTest)
#include "tst_voicegames.moc"
