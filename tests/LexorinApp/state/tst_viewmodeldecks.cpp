/*
 * Runs the view model's topic-deck flow and productive practice against a JSON card store in a
 * fresh temporary folder, a fake deck generator and a fake translator. Each test builds a view
 * model through makeViewModel, which passes the shared m_store and m_decks into Services and reads
 * settings from the same folder. A second LexorinSettings opened by settings() therefore sees what
 * the view model persisted. Deck generation is asynchronous: tests call buildRecommendedDeck or
 * createCustomDeck, then waitForDeck polls until the state leaves loading before they inspect,
 * trim, import, discard or delete the pending preview. The last test swaps the fake generator for
 * the real CodexProcessExecutor running an executable copied from CODEX_STANDIN.
 */
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "codex/CodexProcessExecutor.h"
#include "codex/CodexRecommendedDeckService.h"
#include "codex/RecommendedDeckCatalog.h"
#include "store/JSONCardStore.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using DeckState = RecommendedDeckGenerationState;

// The view model's topic decks and productive practice.
class ViewModelDecksTest : public QObject {
    Q_OBJECT

private:
    // Recreated in init for every test, so each test starts with no cards.json and no
    // Lexorin.conf. Resetting the unique_ptr destroys the previous QTemporaryDir, which removes
    // its directory.
    std::unique_ptr<QTemporaryDir> m_folder;
    // Shared with the view model, so a test can seed cards with upsert before construction and
    // read allCards afterwards to see exactly what an import or a deletion wrote.
    std::shared_ptr<JSONCardStore> m_store;
    // Records each generation request in calls, whose pair's second element is the word count the
    // view model asked for, and answers with entries, after delay when one is set.
    std::shared_ptr<FakeDeckGenerator> m_decks;
    // Captured once per test object, so every seeded card and recall shares one instant; the
    // practice test relies on two recalls at this same time to reach the English-text tie-break.
    const QDateTime m_now = QDateTime::currentDateTimeUtc();

    // Builds a new settings object on the same file each call. Comparing its customDeckTopics with
    // the view model's shows the topic went through the settings file, not only into the view
    // model's memory.
    LexorinSettings settings() const { return LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)); }

    std::unique_ptr<LexorinViewModel> makeViewModel()
    {
        // One fake translator fills all three translator slots of Services.
        const auto translator = FakeTranslator::answering(u"перевод"_qs);
        return std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{m_store, translator, translator, translator,
                                       std::make_shared<FakeExampleGenerator>(), m_decks,
                                       std::make_shared<FakeBackendSync>()},
            settings());
    }

    // Entries run from index 0, so numbered(3) yields term 0, term 1 and term 2 with matching
    // Russian texts, which the removal tests name word for word.
    static QList<RecommendedVocabularyEntry> numbered(int count)
    {
        QList<RecommendedVocabularyEntry> entries;
        for (int i = 0; i < count; ++i) {
            entries.append({u"term %1"_qs.arg(i), u"термин %1"_qs.arg(i)});
        }
        return entries;
    }

    // Polls the event loop for up to 2000 ms until generation has ended, whether ready or failed.
    // It is needed because the fake generator answers asynchronously and may wait for its delay
    // first.
    static void waitForDeck(LexorinViewModel& viewModel)
    {
        QVERIFY(QTest::qWaitFor(
            [&] { return viewModel.recommendedDeckGenerationState().kind != DeckState::Kind::loading; },
            2000));
    }

private slots:
    // Qt Test calls init before each test function. m_decks answers with three entries unless a
    // test replaces entries, which it must do before its generation request.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        m_decks = std::make_shared<FakeDeckGenerator>();
        m_decks->entries = numbered(3);
    }

    // The 20 ms delay keeps generation pending long enough to see the loading state straight after
    // the call. A request for 0 words reaches the generator as 1 and one for 250 as 100, so the
    // count is held in 1..100 before generating. The preview toast counts the three entries
    // returned, not the number asked for.
    void theWordCountIsClamped()
    {
        m_decks->delay = std::chrono::milliseconds(20);
        const auto viewModel = makeViewModel();
        const RecommendedDeckTopic topic = RecommendedDeckCatalog::topics().first();
        viewModel->buildRecommendedDeck(topic, 0);
        // Checked synchronously, before any event processing, so loading is the state the call
        // itself sets.
        QCOMPARE(viewModel->recommendedDeckGenerationState(), DeckState::loading(topic.id));
        waitForDeck(*viewModel);
        viewModel->buildRecommendedDeck(topic, 250);
        waitForDeck(*viewModel);
        QCOMPARE(m_decks->calls.size(), 2);
        QCOMPARE(m_decks->calls[0].second, 1);
        QCOMPARE(m_decks->calls[1].second, 100);
        QCOMPARE(viewModel->recommendedDeckGenerationState(), DeckState::ready(topic.id));
        QCOMPARE(viewModel->pendingRecommendedTopic(), std::optional(topic));
        QCOMPARE(viewModel->toast(), std::optional(u"Проверьте 3 слова перед добавлением"_qs));
    }

    // Expected ids take the form custom-<slug>-<eight hex digits>. The slug is lowercased, letters
    // and digits of any script (ё included) are kept, and other runs collapse into single hyphens
    // with none left at the ends. A title with no letters or digits falls back to deck. For
    // example, "Путешествия & Travel!" gives custom-путешествия-travel- and then the suffix. Only
    // the suffix's shape is checked, never its value.
    void customTopicIdentifiers_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("mixed scripts")
            << u"Путешествия & Travel!"_qs << u"^custom-путешествия-travel-[0-9a-f]{8}$"_qs;
        QTest::newRow("punctuation only") << u"!!! ???"_qs << u"^custom-deck-[0-9a-f]{8}$"_qs;
        QTest::newRow("yo and digits") << u"  Ёлки 2025 "_qs << u"^custom-ёлки-2025-[0-9a-f]{8}$"_qs;
    }

    void customTopicIdentifiers()
    {
        QFETCH(QString, title);
        QFETCH(QString, pattern);
        // customTopicID is static, so no view model or store is needed here.
        const QString id = LexorinViewModel::customTopicID(title);
        // QVERIFY2 prints the produced id when the pattern does not match.
        QVERIFY2(QRegularExpression(pattern).match(id).hasMatch(), qPrintable(id));
    }

    // Twelve words are generated while term 0 and TERM 1 already exist, the second differing only
    // in case. After import the store holds 12 cards, not 14, so these entries merge into the
    // existing cards, and the toast still reports all 12.
    void aCustomDeckIsKeptOnceImported()
    {
        m_decks->entries = numbered(12);
        m_store->upsert(u"term 0"_qs, u"мой термин"_qs, m_now);
        m_store->upsert(u"TERM 1"_qs, u"мой"_qs, m_now);
        const auto viewModel = makeViewModel();
        viewModel->createCustomDeck(u"  "_qs, u"sailing"_qs, 50);
        // A blank title after trimming is refused with a toast instead of starting generation.
        QCOMPARE(viewModel->toast(), std::optional(u"Укажите название и тему колоды"_qs));

        // Title and focus come back trimmed, and the subtitle carries the requested 60, not the 12
        // words actually generated.
        viewModel->createCustomDeck(u" Парусный спорт "_qs, u" knots and sails "_qs, 60);
        waitForDeck(*viewModel);
        const RecommendedDeckTopic topic = *viewModel->pendingRecommendedTopic();
        QCOMPARE(topic.title, u"Парусный спорт"_qs);
        QCOMPARE(topic.generationFocus, u"knots and sails"_qs);
        QCOMPARE(topic.subtitle, u"Персональная AI\u2011колода · 60 слов"_qs);
        QCOMPARE(topic.systemImage, u"sparkles.rectangle.stack.fill"_qs);
        QVERIFY(viewModel->customDeckTopics().isEmpty()); // not before the import

        viewModel->importPendingRecommendedDeck();
        QCOMPARE(viewModel->toast(), std::optional(u"Колода «Парусный спорт» добавлена: 12 слов"_qs));
        QCOMPARE(viewModel->customDeckTopics(), QList<RecommendedDeckTopic>{topic});
        QCOMPARE(settings().customDeckTopics(), QList<RecommendedDeckTopic>{topic});
        // 31 is the 30 catalogue topics counted with no custom deck (deckTopicCount in the QML
        // test) plus this topic, which is appended last.
        QCOMPARE(viewModel->allDeckTopics().size(), 31);
        QCOMPARE(viewModel->allDeckTopics().last(), topic);
        QCOMPARE(viewModel->cards().size(), 12);

        // Again: everything is already there, and the topic is kept once.
        viewModel->buildRecommendedDeck(topic, 60);
        // Building the same custom topic again yields the same 12 words, all already stored.
        waitForDeck(*viewModel);
        viewModel->importPendingRecommendedDeck();
        // The repeated import still reports 12 words, and the topic is not added to
        // customDeckTopics a second time.
        QCOMPARE(viewModel->toast(), std::optional(u"Колода «Парусный спорт» добавлена: 12 слов"_qs));
        QCOMPARE(viewModel->customDeckTopics().size(), 1);
        QCOMPARE(viewModel->recommendedDeckGenerationState(), DeckState::ready(topic.id));
    }

    // The catalogue topic chosen does not matter here; the fake generator answers with the same
    // three entries for any topic.
    void trimmingAndDiscardingThePreview()
    {
        const auto viewModel = makeViewModel();
        viewModel->buildRecommendedDeck(RecommendedDeckCatalog::topics()[3], 50);
        waitForDeck(*viewModel);
        viewModel->removePendingRecommendedEntry({u"term 1"_qs, u"термин 1"_qs});
        QCOMPARE(viewModel->pendingRecommendedEntries().size(), 2);
        // The removal needs both texts to match, so this entry with a different Russian text stays
        // and the preview still has two.
        viewModel->removePendingRecommendedEntry({u"term 0"_qs, u"termin"_qs}); // both texts must match
        QCOMPARE(viewModel->pendingRecommendedEntries().size(), 2);
        viewModel->removePendingRecommendedEntry({u"term 0"_qs, u"термин 0"_qs});
        viewModel->removePendingRecommendedEntry({u"term 2"_qs, u"термин 2"_qs});
        // Importing an empty preview is refused with a toast and writes nothing. The preview
        // itself stays until it is discarded, which also clears the topic and returns the state to
        // idle.
        viewModel->importPendingRecommendedDeck();
        QCOMPARE(viewModel->toast(), std::optional(u"Оставьте хотя бы одно слово"_qs));
        QVERIFY(m_store->allCards().isEmpty());

        viewModel->discardPendingRecommendedDeck();
        QVERIFY(!viewModel->pendingRecommendedTopic());
        QCOMPARE(viewModel->recommendedDeckGenerationState(), DeckState::idle());
    }

    // run and Run differ only in case, so the store rejects the import as duplicate. The preview
    // keeps both entries, letting the learner trim it and try again.
    void aFailedImportKeepsThePreview()
    {
        m_decks->entries = {{u"run"_qs, u"бежать"_qs}, {u"Run"_qs, u"бегать"_qs}};
        const auto viewModel = makeViewModel();
        viewModel->buildRecommendedDeck(RecommendedDeckCatalog::topics().first(), 50);
        waitForDeck(*viewModel);
        viewModel->importPendingRecommendedDeck();
        QCOMPARE(viewModel->toast(),
                 std::optional(u"Тематическая колода содержит некорректные или повторяющиеся карточки"_qs));
        QCOMPARE(viewModel->pendingRecommendedEntries().size(), 2);
    }

    // A custom topic cannot be reviewed before import: a toast appears and mode stays capture.
    void reviewingAndDeletingACustomDeck()
    {
        const auto viewModel = makeViewModel();
        viewModel->createCustomDeck(u"Sailing"_qs, u"knots"_qs, 50);
        waitForDeck(*viewModel);
        const RecommendedDeckTopic topic = *viewModel->pendingRecommendedTopic();
        viewModel->startRecommendedDeckReview(topic);
        QCOMPARE(viewModel->toast(), std::optional(u"Сначала соберите эту колоду"_qs));
        QCOMPARE(viewModel->mode(), Mode::capture);

        viewModel->importPendingRecommendedDeck();
        // An unrelated card is written straight to the store behind the view model, and reload
        // makes the view model read it. The deck review then holds only the topic's 3 cards, not
        // 4.
        m_store->upsert(u"other"_qs, u"другое"_qs, m_now);
        viewModel->reload();
        viewModel->startRecommendedDeckReview(topic);
        QCOMPARE(viewModel->mode(), Mode::review);
        QCOMPARE(viewModel->activeReviewDeckID(), std::optional(topic.id));
        QCOMPARE(viewModel->activeReviewDeckTitle(), std::optional(u"Sailing"_qs));
        QCOMPARE(viewModel->dueCards().size(), 3);

        // Deleting the deck ends its active review, drops the topic from memory and settings, and
        // removes only its cards, leaving the unrelated one. Undo brings back the 3 cards and the
        // topic in both places.
        viewModel->deleteDeck(topic);
        QVERIFY(!viewModel->activeReviewDeckID());
        QVERIFY(viewModel->customDeckTopics().isEmpty());
        QVERIFY(settings().customDeckTopics().isEmpty());
        QCOMPARE(viewModel->deletionUndoTitle(), std::optional(u"Колода «Sailing» удалена"_qs));
        QCOMPARE(viewModel->cards().size(), 1);

        viewModel->undoLastDeletion();
        QCOMPARE(viewModel->cards().size(), 4);
        QCOMPARE(viewModel->customDeckTopics(), QList<RecommendedDeckTopic>{topic});
        QCOMPARE(settings().customDeckTopics(), QList<RecommendedDeckTopic>{topic});
    }

    void practicePriorityAndExclusion()
    {
        // upsert's result exposes the stored card, whose id the recall and exclusion calls below
        // need.
        const Card x = m_store->upsert(u"x-ray"_qs, u"рентген"_qs, m_now).card();
        const Card y = m_store->upsert(u"yacht"_qs, u"яхта"_qs, m_now).card();
        const Card z = m_store->upsert(u"Zebra"_qs, u"зебра"_qs, m_now).card();
        const Card apple = m_store->upsert(u"apple"_qs, u"яблоко"_qs, m_now).card();
        // yacht: building with one correct recall; Zebra: building, practised earlier
        // with none correct; x-ray and apple: untouched (passive).
        m_store->recordProductiveRecall(y.id, true, false, 500, m_now.addSecs(-60));
        // Zebra's failed recall is 60 s older than yacht's correct one; that age matters once
        // every card is building.
        m_store->recordProductiveRecall(z.id, false, false, 500, m_now.addSecs(-120));
        const auto viewModel = makeViewModel();

        // With no exclusion, passive cards come first in A-Z order: apple before x-ray, and Zebra
        // is no longer passive.
        QCOMPARE(viewModel->nextProductiveCard(false, std::nullopt)->english,
                 u"apple"_qs); // passive, then A-Z
        // Excluding apple leaves x-ray as the next passive card.
        QCOMPARE(viewModel->nextProductiveCard(false, apple.id)->english, u"x-ray"_qs);
        QCOMPARE(viewModel->advancedProductivePracticeCards().size(), 1);
        // Only yacht, the card with a correct recall, is an advanced candidate, and it is returned
        // even though it is the excluded id, because nothing else qualifies.
        QCOMPARE(viewModel->nextProductiveCard(true, y.id)->id, y.id); // the only candidate
        // Two untouched cards count as passive and the two practised ones as building; no card is
        // active yet, though progress is already above zero.
        QCOMPARE(viewModel->passiveVocabularyCount(), 2);
        QCOMPARE(viewModel->buildingVocabularyCount(), 2);
        QCOMPARE(viewModel->activeVocabularyCount(), 0);
        QVERIFY(viewModel->activeVocabularyProgress() > 0.0);
        // Zebra (building, none correct, practised earlier) comes before yacht (one correct).
        m_store->recordProductiveRecall(apple.id, false, false, 1, m_now);
        m_store->recordProductiveRecall(x.id, false, false, 1, m_now);
        // The store changed behind the view model, so reload is needed before the next query sees
        // the new recalls.
        viewModel->reload();
        QCOMPARE(viewModel->nextProductiveCard(false, std::nullopt)->english, u"Zebra"_qs);
        // apple and x-ray were practised at the same instant: the English text decides.
        QCOMPARE(viewModel->nextProductiveCard(false, z.id)->english, u"apple"_qs);
    }

    void spokenAnswersAndOwnSentences()
    {
        // The English side has a space in it, so the answers below test how spelling variants are
        // matched.
        const Card card = m_store->upsert(u"ice cream"_qs, u"мороженое"_qs, m_now).card();
        const auto viewModel = makeViewModel();
        // "Ice-cream!" matches "ice cream" despite case, hyphen and punctuation, and the negative
        // time -5 is stored as a best time of 0.
        QCOMPARE(viewModel->submitVoiceRecall(card.id, u"Ice-cream!"_qs, false, -5, m_now),
                 std::optional(true));
        QCOMPARE(viewModel->cards().first().bestRecallMilliseconds, std::optional<qint64>(0));
        // With the third argument true, the Russian text in capitals is accepted too.
        QCOMPARE(viewModel->submitVoiceRecall(card.id, u"МОРОЖЕНОЕ"_qs, true, 800, m_now),
                 std::optional(true));
        // A partial answer is wrong but still counted, making 3 attempts in all.
        QCOMPARE(viewModel->submitVoiceRecall(card.id, u"cream"_qs, false, 800, m_now), std::optional(false));
        QCOMPARE(viewModel->cards().first().productiveAttempts, 3);

        const Card before = viewModel->cards().first();
        // A sentence that uses only part of the phrase is rejected, and the card stays exactly as
        // before.
        QCOMPARE(viewModel->submitContextSentence(card.id, u"I like cream."_qs, m_now), std::optional(false));
        QCOMPARE(viewModel->cards().first(), before); // nothing stored
        // A sentence containing the whole phrase is accepted and counted as one context use.
        QCOMPARE(viewModel->submitContextSentence(card.id, u"We ate ice cream."_qs, m_now),
                 std::optional(true));
        QCOMPARE(viewModel->cards().first().contextUses, 1);

        // An unknown id gives an empty optional instead of true or false, and a not-found toast.
        QCOMPARE(viewModel->submitVoiceRecall(QUuid::createUuid(), u"x"_qs, false, 1, m_now),
                 std::optional<bool>());
        QCOMPARE(viewModel->toast(), std::optional(u"Карточка не найдена"_qs));
    }

    // From the topic to the cards through the real runner and a stand-in Codex tool that
    // answers with 50 entries: two are trimmed in the preview, 48 are imported.
    void aDeckThroughTheCodexRunner()
    {
        // The copy lands in this test's fresh folder; QFile::copy fails if the target already
        // exists.
        const QString tool = m_folder->filePath(u"codex"_qs);
        QVERIFY(QFile::copy(QStringLiteral(CODEX_STANDIN), tool));
        // The copy must be executable by its owner so the runner can start it.
        QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner));
        QJsonArray cards;
        for (const RecommendedVocabularyEntry& entry : numbered(50)) {
            cards.append(entry.toJson());
        }
        // The answer is the JSON object {"cards": [...]} holding the 50 entries; it reaches the
        // process through CODEX_STANDIN_ANSWER, with the scenario variable set to answer.
        const QString answer = QString::fromUtf8(QJsonDocument(QJsonObject{{u"cards"_qs, cards}}).toJson());
        CodexProcessExecutor::Settings runner;
        runner.executablePath = tool;
        runner.environment = {{u"CODEX_STANDIN_SCENARIO"_qs, u"answer"_qs},
                              {u"CODEX_STANDIN_ANSWER"_qs, answer}};
        const auto executor = std::make_shared<CodexProcessExecutor>(runner);
        const auto translator = FakeTranslator::answering(u"перевод"_qs);
        LexorinViewModel viewModel(
            LexorinViewModel::Services{
                m_store, translator, translator, translator, std::make_shared<FakeExampleGenerator>(),
                std::make_shared<CodexRecommendedDeckService>(executor, [] { return QString(); }),
                std::make_shared<FakeBackendSync>()},
            settings());

        const RecommendedDeckTopic topic = RecommendedDeckCatalog::topics().at(2);
        viewModel.buildRecommendedDeck(topic, 50);
        // The wait is 15 s because a real process is started. The wait ends only when all 50
        // entries are in the preview.
        QVERIFY(QTest::qWaitFor([&] { return viewModel.pendingRecommendedEntries().size() == 50; }, 15000));
        // removePendingEntry takes the two texts separately, unlike removePendingRecommendedEntry
        // above.
        viewModel.removePendingEntry(u"term 7"_qs, u"термин 7"_qs);
        viewModel.removePendingEntry(u"term 30"_qs, u"термин 30"_qs);
        viewModel.importPendingRecommendedDeck();

        const QList<Card> stored = m_store->allCards();
        // 50 entries less the 2 removed leaves 48, each tagged with this topic's id alone; the
        // preview is then gone.
        QCOMPARE(stored.size(), 48);
        QVERIFY(std::all_of(stored.begin(), stored.end(),
                            [&topic](const Card& card) { return card.deckIDs == QStringList{topic.id}; }));
        QVERIFY(std::none_of(stored.begin(), stored.end(),
                             [](const Card& card) { return card.english == u"term 7"_qs; }));
        QVERIFY(!viewModel.pendingRecommendedTopic());
    }
};

QTEST_GUILESS_MAIN(ViewModelDecksTest)
#include "tst_viewmodeldecks.moc"
