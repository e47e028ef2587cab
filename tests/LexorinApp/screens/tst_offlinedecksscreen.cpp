/*
 * Runs the real main window with Codex unavailable and checks three things: the deck hub,
 * importing an offline deck and reviewing it, and a listening cloze round. initTestCase points
 * PATH at an empty folder before anything looks for Codex, and reads the offline deck shelf once;
 * every test shares that shelf. init builds a fresh store, settings, view model and engine for
 * each test. It passes the app's own AI and example services, plus a dictionary-backed example
 * generator and the shelf. The tests drive the screens through objectName lookups and clicked
 * signals, then check both the QML texts and the view model's state.
 */
#include "CapturePresenter.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "QuickItemSearch.h"
#include "ScreenEngine.h"
#include "ServiceWiring.h"
#include "SettingsController.h"
#include "VoicePracticeSession.h"
#include "codex/RecommendedDeckCatalog.h"
#include "examples/DictionaryExampleService.h"
#include "store/JSONCardStore.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;

// The deck marketplace and the review tab with no AI account: no Codex tool on PATH, no
// DeepL key. The real main window over the real store, the real stand-bys of the missing
// tool, the offline shelf the build made and the installed dictionaries.
class OfflineDecksScreenTest : public QObject {
    Q_OBJECT

private:
    // Kept as a member, so the folder exists for as long as PATH points at it.
    QTemporaryDir m_emptyPath; // PATH: a folder without codex
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    // Read once and shared by the view model, the example generator and the tests, which take
    // their expected entries from it.
    std::shared_ptr<const OfflineDeckShelf> m_shelf;
    std::unique_ptr<LexorinViewModel> m_viewModel;
    std::unique_ptr<CapturePresenter> m_presenter;
    std::unique_ptr<SettingsController> m_settingsController;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;

    QQuickItem* item(const QString& objectName) const
    {
        return findQuickItem(windowRoot(*m_window), objectName);
    }
    QString text(const QString& objectName) const
    {
        const QQuickItem* found = item(objectName);
        // An absent item reads as an empty string, so comparing with an empty QString also passes
        // when the item isn't there.
        return found ? found->property("text").toString() : QString();
    }
    bool enabled(const QString& objectName) const { return item(objectName)->property("enabled").toBool(); }
    bool sheetOpen(const char* objectName) const
    {
        const QObject* sheet = m_window->findChild<QObject*>(QLatin1StringView(objectName));
        // Searched by objectName anywhere under the window; false both when the sheet is shut and
        // when there is none.
        return sheet && sheet->property("opened").toBool();
    }
    void clickItem(const QString& objectName)
    {
        QQuickItem* found = nullptr;
        QTRY_VERIFY2((found = item(objectName)) != nullptr, qPrintable(objectName));
        // Emits the item's clicked signal directly, so its handler runs without a mouse event.
        QMetaObject::invokeMethod(found, "clicked");
    }

private slots:
    void initTestCase()
    {
        // Set before codexOnThisMachine is first asked. The check right after stops the whole run
        // if a Codex tool is still found.
        qputenv("PATH", QFile::encodeName(m_emptyPath.path()));
        QVERIFY(!codexOnThisMachine());
        m_shelf = std::make_shared<const OfflineDeckShelf>(
            OfflineDeckShelf::read(QStringLiteral(OFFLINE_DECKS_FILE)));
    }

    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        const LexorinSettings settings(m_folder->filePath(u"Lexorin.conf"_qs));
        LexorinViewModel::Services services{m_store,
                                            FakeTranslator::answering(u"перевод"_qs),
                                            FakeTranslator::answering(u"перевод"_qs),
                                            makeAppAITranslationService(settings),
                                            makeAppExampleSentenceGenerator(settings),
                                            makeAppRecommendedDeckGenerator(settings),
                                            std::make_shared<FakeBackendSync>()};
        // Offline examples come from the dictionaries under DEBIAN_DICTIONARIES together with the
        // shelf.
        services.offlineExampleGenerator =
            std::make_shared<DictionaryExampleService>(QStringLiteral(DEBIAN_DICTIONARIES), m_shelf);
        services.offlineDecks = m_shelf;
        // False here, given the PATH set in initTestCase.
        services.codexAvailable = codexOnThisMachine().has_value();
        m_viewModel = std::make_unique<LexorinViewModel>(std::move(services), settings);
        m_presenter = std::make_unique<CapturePresenter>();
        m_settingsController = std::make_unique<SettingsController>(settings);
        m_engine = std::make_unique<QQmlApplicationEngine>();
        prepareScreenEngine(*m_engine, *m_viewModel, *m_presenter, *m_settingsController);
        m_engine->load(screenUrl(u"ContentView.qml"));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        m_engine.reset();
        // The engine goes first, as its QML refers to the view model.
        m_viewModel.reset();
    }

    // The hub says what needs Codex, offers the offline decks first, and nothing that
    // looks pressable does nothing.
    void theHubWithoutCodex()
    {
        clickItem(u"mainModePicker4"_qs);
        QTRY_VERIFY(item(u"recommendedDecksView"_qs)->isVisible());
        QVERIFY(text(u"deckCatalogSummary"_qs).startsWith(u"Codex не найден: офлайн-колоды"_qs));
        // Offline topics must be listed ahead of the Codex ones.
        QVERIFY(m_viewModel->allDeckTopics().first().id.startsWith(u"offline-"_qs));
        QVERIFY(!enabled(u"createCustomDeckCard"_qs));
        QCOMPARE(text(u"createCustomDeckAction"_qs), u"Нужен Codex"_qs);

        const RecommendedDeckTopic codexTopic = RecommendedDeckCatalog::topics().first();
        // Typing the title filters the list down to this Codex topic; its build button must be
        // there yet disabled.
        item(u"recommendedDeckSearch"_qs)->setProperty("text", codexTopic.title);
        QTRY_VERIFY(item(u"buildRecommendedDeck-"_qs + codexTopic.id));
        QVERIFY(!enabled(u"buildRecommendedDeck-"_qs + codexTopic.id));
        QCOMPARE(text(u"buildRecommendedDeck-"_qs + codexTopic.id), u"Нужен Codex"_qs);
        QVERIFY(!item(u"deckOfflineBadge-"_qs + codexTopic.id)->isVisible());

        item(u"recommendedDeckSearch"_qs)->setProperty("text", u"частых"_qs);
        QTRY_VERIFY(item(u"buildRecommendedDeck-offline-frequent-500"_qs));
        QVERIFY(enabled(u"buildRecommendedDeck-offline-frequent-500"_qs));
        QCOMPARE(text(u"buildRecommendedDeck-offline-frequent-500"_qs), u"Добавить"_qs);
        QVERIFY(item(u"deckOfflineBadge-offline-frequent-500"_qs)->isVisible());
        // A short pause before the screenshot, which is saved in the working folder.
        QTest::qWait(100);
        QVERIFY(m_window->grabWindow().save(QStringLiteral("offline-decks.png")));
    }

    // An offline topic previewed (without the learner's word), trimmed, imported, then
    // studied: its card's examples come from the dictionary and say so.
    void importAnOfflineTopicAndReviewIt()
    {
        const QString travel = u"offline-travel"_qs;
        const QList<OfflineDeckEntry> entries = m_shelf->entries(travel);
        QVERIFY(entries.size() >= 50);
        // The learner already has the first entry's word, so the preview leaves it out. With, say,
        // 60 entries, 59 are offered; excluding one leaves 58 to import, and the store then holds
        // 58 + 1 = 59 cards, the same as offered.
        m_store->upsert(entries[0].english, u"мой перевод"_qs, QDateTime::currentDateTimeUtc());
        m_viewModel->reload();

        clickItem(u"mainModePicker4"_qs);
        QTRY_VERIFY(item(u"recommendedDecksView"_qs)->isVisible());
        item(u"recommendedDeckSearch"_qs)->setProperty("text", u"Путешествия"_qs);
        clickItem(u"buildRecommendedDeck-"_qs + travel);
        QTRY_VERIFY(sheetOpen("recommendedDeckPreview"));
        const qsizetype offered = entries.size() - 1; // the learner's word is not offered again
        QCOMPARE(text(u"recommendedPreviewRemaining"_qs),
                 u"Путешествия · осталось "_qs + m_presenter->wordCount(int(offered)));
        clickItem(u"excludeRecommended-"_qs + entries[1].english);
        QCOMPARE(m_viewModel->pendingRecommendedEntries().size(), offered - 1);
        clickItem(u"confirmRecommendedDeckImport"_qs);
        QTRY_VERIFY(!sheetOpen("recommendedDeckPreview"));
        QCOMPARE(m_viewModel->deckCardCounts().value(travel), offered - 1);
        QCOMPARE(m_store->allCards().size(), offered);
        QTRY_VERIFY(item(u"studyRecommendedDeck-"_qs + travel));

        clickItem(u"studyRecommendedDeck-"_qs + travel);
        QTRY_VERIFY(item(u"reviewSessionView"_qs)->isVisible());
        QCOMPARE(text(u"reviewDeckTitle"_qs), u"Путешествия"_qs);
        const QString english = m_viewModel->currentReviewCard().value(u"english"_qs).toString();
        const std::optional<OfflineDeckEntry> shelved = m_shelf->entryFor(english);
        QVERIFY(shelved);
        // The window is made active again so the Space key reaches the review screen.
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QTest::keyClick(m_window, Qt::Key_Space);
        // The first example must be the shelf's own example for this word; up to 15 seconds are
        // allowed for it to appear.
        QTRY_COMPARE_WITH_TIMEOUT(text(u"reviewExampleSentence0"_qs), shelved->example, 15000);
        QCOMPARE(text(u"reviewExamplesSource"_qs), u"Примеры из словаря Мюллера"_qs);
        QCOMPARE(text(u"reviewExamplesSourceNote"_qs),
                 u"Codex не установлен, поэтому примеры взяты из встроенного офлайн-словаря."_qs);
        QVERIFY(!item(u"regenerateReviewExamplesButton"_qs)->isVisible());
        // Whatever the source, no more than three examples are kept.
        QVERIFY(m_viewModel->reviewExamples().size() <= 3);
        QTest::qWait(100);
        QVERIFY(m_window->grabWindow().save(QStringLiteral("offline-review.png")));
    }

    // The listening cloze without Codex: the prompt is the dictionary's example with the
    // term as "beep", and the round ends with the answer shown.
    void aClozeRoundFromTheDictionary()
    {
        // A word whose example holds it as written (an inflected form is spoken whole).
        const QList<OfflineDeckEntry> entries = m_shelf->entries(u"offline-travel"_qs);
        // Case-insensitive, so a capitalised word at the start of a sentence still matches.
        const auto found =
            std::find_if(entries.cbegin(), entries.cend(), [](const OfflineDeckEntry& candidate) {
                return candidate.example.contains(candidate.english, Qt::CaseInsensitive);
            });
        QVERIFY(found != entries.cend());
        const OfflineDeckEntry entry = *found;
        // As the only card in this test's fresh store, it is the one the cloze game asks about;
        // reload makes the view model see it.
        m_store->upsert(entry.english, entry.russian, QDateTime::currentDateTimeUtc());
        m_viewModel->reload();
        clickItem(u"mainModePicker2"_qs);
        clickItem(u"activeGame-cloze"_qs);
        QQuickItem* screen = nullptr;
        QTRY_VERIFY((screen = item(u"voiceGame-cloze"_qs)) != nullptr);
        // The practice session is a named child of the game screen, and its properties are read
        // rather than the screen's text.
        QObject* session = screen->findChild<QObject*>(u"voicePracticeSession"_qs);
        QVERIFY(session);
        // The prompt may arrive later, so up to 15 seconds are allowed for it.
        QTRY_VERIFY_WITH_TIMEOUT(!session->property("spokenPrompt").toString().isEmpty(), 15000);
        // The expected prompt is rebuilt with the session's own static helpers: the cloze lead,
        // then the example with the term replaced.
        QCOMPARE(session->property("spokenPrompt").toString(),
                 VoicePracticeSession::clozeLead +
                     VoicePracticeSession::clozeSentence(entry.example, entry.english));
        QVERIFY(session->property("spokenPrompt").toString().contains(u"beep"_qs));
        QCOMPARE(text(u"voiceGamePromptError"_qs), QString());
        // Skipping ends the round: the next button appears and the answer line shows the English
        // word.
        clickItem(u"voiceGameSkipButton"_qs);
        QTRY_VERIFY(item(u"voiceGameNextButton"_qs)->isVisible());
        QCOMPARE(text(u"voiceGameAnswer"_qs), u"Ответ: "_qs + entry.english);
    }
};

QTEST_MAIN(OfflineDecksScreenTest)
#include "tst_offlinedecksscreen.moc"
