/*
 * Checks the view model with an offline deck shelf and a dictionary example generator beside, or
 * in place of, the Codex-backed services. makeViewModel wires a fresh store, a fake deck generator
 * and two fake example generators, attaches smallShelf and, unless told not to, the dictionary
 * generator, and sets the codexAvailable flag. Tests inspect topic order and the deck grid model,
 * build and import offline decks without the generator, and check when review and listening
 * examples fall back from the Codex generator to the dictionary. The last test calls
 * ExampleSources::fetch directly to show a cancellation is passed on, not replaced by a fallback.
 */
#include "AsyncTest.h"
#include "ExampleSources.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "codex/RecommendedDeckCatalog.h"
#include "common/CancellationError.h"
#include "store/JSONCardStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using DeckState = RecommendedDeckGenerationState;

namespace {

// Builds one entry in the shelf's JSON shape; every entry shares the same exampleRussian.
QJsonObject entry(const QString& english, const QString& russian, const QString& example)
{
    return {{u"english"_qs, english},
            {u"russian"_qs, russian},
            {u"example"_qs, example},
            {u"exampleRussian"_qs, u"пример"_qs}};
}

// Fields common to both shelf decks; callers add either frequentWordCount or an entries array.
QJsonObject deck(const QString& id, const QString& title)
{
    return {{u"id"_qs, id},
            {u"title"_qs, title},
            {u"subtitle"_qs, u"Офлайн"_qs},
            {u"systemImage"_qs, u"airplane"_qs},
            {u"focus"_qs, u"travel"_qs}};
}

// A small shelf: a frequency deck of the two most frequent of three words and a topic.
std::shared_ptr<const OfflineDeckShelf> smallShelf()
{
    // A count of 2 over three frequentWords yields know and get in the preview, the first two in
    // array order.
    QJsonObject frequent = deck(u"offline-frequent-2"_qs, u"2 самых частых слова"_qs);
    frequent.insert(u"frequentWordCount"_qs, 2);
    QJsonObject travel = deck(u"offline-travel"_qs, u"Путешествия"_qs);
    // Café keeps its accent, and ticket is the word a test later finds already stored as TICKET.
    travel.insert(u"entries"_qs, QJsonArray{entry(u"ticket"_qs, u"билет"_qs, u"a return ticket"_qs),
                                            entry(u"Café"_qs, u"кафе"_qs, u"a café by the station"_qs),
                                            entry(u"luggage"_qs, u"багаж"_qs, u"to check one's luggage"_qs)});
    // The root object holds format, the shared frequentWords list and the decks array.
    const QJsonObject root{
        {u"format"_qs, 1},
        {u"frequentWords"_qs, QJsonArray{entry(u"know"_qs, u"знать"_qs, u"to know by sight"_qs),
                                         entry(u"get"_qs, u"получать"_qs, u"to get a letter"_qs),
                                         entry(u"time"_qs, u"время"_qs, u"what is the time?"_qs)}},
        {u"decks"_qs, QJsonArray{frequent, travel}}};
    // fromJson returns an optional; value() throws std::bad_optional_access if parsing failed, so
    // a broken shelf stops the test.
    std::optional<OfflineDeckShelf> shelf = OfflineDeckShelf::fromJson(QJsonDocument(root).toJson());
    return std::make_shared<const OfflineDeckShelf>(shelf.value());
}

} // namespace

// The view model without an AI account: the offline shelf beside the Codex topics, and
// examples from the dictionary where the generator is missing or fails.
class ViewModelOfflineTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    // Wired into every view model here, but no test sets its entries, and the offline-deck test
    // checks it is never called.
    std::shared_ptr<FakeDeckGenerator> m_decks;
    // The primary example generator; a test sets failure on it to force the fallback.
    std::shared_ptr<FakeExampleGenerator> m_codexExamples;
    // Attached as offlineExampleGenerator; its calls list shows whether and how often the fallback
    // was asked.
    std::shared_ptr<FakeExampleGenerator> m_dictionaryExamples;
    const QDateTime m_now = QDateTime::currentDateTimeUtc();

    // withDictionary false leaves offlineExampleGenerator null, so there is nothing to fall back
    // to. codexAvailable only sets the flag; the Codex generators are wired either way.
    std::unique_ptr<LexorinViewModel> makeViewModel(bool codexAvailable, bool withDictionary = true)
    {
        const auto translator = FakeTranslator::answering(u"перевод"_qs);
        LexorinViewModel::Services services{m_store,
                                            translator,
                                            translator,
                                            translator,
                                            m_codexExamples,
                                            m_decks,
                                            std::make_shared<FakeBackendSync>()};
        services.offlineExampleGenerator = withDictionary ? m_dictionaryExamples : nullptr;
        services.offlineDecks = smallShelf();
        services.codexAvailable = codexAvailable;
        return std::make_unique<LexorinViewModel>(std::move(services),
                                                  LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
    }

    // Collects topic ids in order, so whole shelves compare as one list.
    static QStringList ids(const QList<RecommendedDeckTopic>& topics)
    {
        QStringList found;
        for (const RecommendedDeckTopic& topic : topics) {
            found.append(topic.id);
        }
        return found;
    }

    // Collects English texts in preview order.
    static QStringList englishOf(const QList<RecommendedVocabularyEntry>& entries)
    {
        QStringList found;
        for (const RecommendedVocabularyEntry& entry : entries) {
            found.append(entry.english);
        }
        return found;
    }

    // The grid's rows as the screen reads them: (topic, offline, needs Codex).
    static QList<std::tuple<QString, bool, bool>> rows(LexorinViewModel& viewModel)
    {
        // Row 0 of deckTopicsModel is the create card, so callers skip it when checking topics.
        QList<std::tuple<QString, bool, bool>> found;
        DeckTopicListModel* model = viewModel.deckTopicsModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row);
            found.append({index.data(DeckTopicListModel::IdRole).toString(),
                          index.data(DeckTopicListModel::IsOfflineRole).toBool(),
                          index.data(DeckTopicListModel::NeedsCodexRole).toBool()});
        }
        return found;
    }

private slots:
    // Unlike the deck tests, m_decks gets no entries here.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        m_decks = std::make_shared<FakeDeckGenerator>();
        m_codexExamples = std::make_shared<FakeExampleGenerator>();
        m_dictionaryExamples = std::make_shared<FakeExampleGenerator>();
    }

    void theShelvesInOrder_data()
    {
        QTest::addColumn<bool>("codexAvailable");
        QTest::newRow("with Codex: its topics first") << true;
        QTest::newRow("without Codex: the offline decks first") << false;
    }

    void theShelvesInOrder()
    {
        QFETCH(bool, codexAvailable);
        const RecommendedDeckTopic codexTopic = RecommendedDeckCatalog::topics().first();
        // One Codex topic gets a card before the view model exists, so it counts as already
        // imported.
        m_store->importRecommendedDeck({{u"tradeoff"_qs, u"компромисс"_qs}}, codexTopic.id, m_now);
        const auto viewModel = makeViewModel(codexAvailable);
        const QStringList offline{u"offline-frequent-2"_qs, u"offline-travel"_qs};
        const QStringList all = ids(viewModel->allDeckTopics());
        // 32 is the 30 catalogue topics plus the 2 offline decks, which sit at 30 and 31 with
        // Codex and at 0 and 1 without.
        QCOMPARE(all.size(), 32);
        QCOMPARE(all.mid(codexAvailable ? 30 : 0, 2), offline);
        QCOMPARE(viewModel->codexAvailable(), codexAvailable);

        const auto grid = rows(*viewModel);
        // 33 is the create card plus the 32 topics.
        QCOMPARE(grid.size(), 33);                            // the create card first
        QCOMPARE(std::get<2>(grid.first()), !codexAvailable); // an own deck needs Codex
        // mid(1) skips the create card; each row's offline flag follows the id prefix.
        for (const auto& [id, isOffline, needsCodex] : grid.mid(1)) {
            QCOMPARE(isOffline, id.startsWith(u"offline-"_qs));
            // A Codex topic already imported can still be studied and deleted.
            QCOMPARE(needsCodex, !codexAvailable && !isOffline && id != codexTopic.id);
        }
    }

    // An offline deck is read at once, less the learner's words (folded) and the generator
    // is never asked; its preview is trimmed and imported like a generated one.
    void anOfflineDeckWithoutTheLearnersWords()
    {
        // The learner already has TICKET; after folding case it matches ticket, so only Café and
        // luggage are offered.
        m_store->upsert(u"TICKET"_qs, u"билет"_qs, m_now);
        const auto viewModel = makeViewModel(false);
        // Without Codex the offline decks come first, so index 1 is the travel deck.
        const RecommendedDeckTopic travel = viewModel->allDeckTopics().at(1);
        QCOMPARE(travel.id, u"offline-travel"_qs);
        viewModel->buildRecommendedDeck(travel, 50);
        // Checked without waiting: an offline deck is ready as soon as the call returns.
        QCOMPARE(viewModel->recommendedDeckGenerationState(), DeckState::ready(travel.id));
        QCOMPARE(englishOf(viewModel->pendingRecommendedEntries()), (QStringList{u"Café"_qs, u"luggage"_qs}));
        QCOMPARE(viewModel->toast(), std::optional(u"Проверьте 2 слова перед добавлением"_qs));
        QVERIFY(m_decks->calls.isEmpty());

        // Only Café is imported, and deckCardCounts, keyed by topic id, then shows 1.
        viewModel->removePendingEntry(u"luggage"_qs, u"багаж"_qs);
        viewModel->importPendingRecommendedDeck();
        QCOMPARE(viewModel->toast(), std::optional(u"Колода «Путешествия» добавлена: 1 слово"_qs));
        QCOMPARE(viewModel->deckCardCounts().value(travel.id), 1);
        QVERIFY(viewModel->customDeckTopics().isEmpty()); // a shipped deck, never an own topic

        // Built again, only the word left out is offered; once every word is there, nothing.
        viewModel->buildRecommendedDeck(travel, 50);
        // Only the word left out last time is offered.
        QCOMPARE(englishOf(viewModel->pendingRecommendedEntries()), QStringList{u"luggage"_qs});
        viewModel->importPendingRecommendedDeck();
        // With every word stored the build fails with a message and leaves no pending topic.
        viewModel->buildRecommendedDeck(travel, 50);
        QCOMPARE(viewModel->recommendedDeckGenerationState(),
                 DeckState::failed(travel.id, u"Все слова этой колоды уже есть в словаре"_qs));
        QVERIFY(!viewModel->pendingRecommendedTopic());
    }

    // A frequency deck of more words than a generated deck may hold is imported whole,
    // and its deletion is undone like any other.
    void aFrequencyDeckIsImportedAndUndone()
    {
        // With Codex the offline decks follow its 30 topics, so index 30 is the frequency deck.
        const auto viewModel = makeViewModel(true);
        const RecommendedDeckTopic frequent = viewModel->allDeckTopics().at(30);
        // 50 words are asked for, but the preview holds the deck's frequentWordCount of 2.
        viewModel->buildRecommendedDeck(frequent, 50);
        QCOMPARE(englishOf(viewModel->pendingRecommendedEntries()), (QStringList{u"know"_qs, u"get"_qs}));
        viewModel->importPendingRecommendedDeck();
        QCOMPARE(viewModel->cards().size(), 2);
        // Deleting removes both cards, and undo restores them.
        viewModel->deleteDeck(frequent);
        QCOMPARE(viewModel->cards().size(), 0);
        QCOMPARE(viewModel->deletionUndoTitle(), std::optional(u"Колода «2 самых частых слова» удалена"_qs));
        viewModel->undoLastDeletion();
        QCOMPARE(viewModel->cards().size(), 2);
    }

    // Review examples: the generator's when it answers, else the dictionary's, marked as such.
    void reviewExamplesFallBackToTheDictionary_data()
    {
        QTest::addColumn<bool>("codexFails");
        QTest::addColumn<bool>("dictionaryFails");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("fromDictionary");
        QTest::addColumn<QString>("failure");
        // Kept equal to the strings set on the fakes below, since the expected messages are built
        // from them.
        const QString missing = u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs;
        const QString none = u"В офлайн-словаре нет примеров с этим словом"_qs;
        // The expected examples are the same whichever fake answers, so fromDictionary is what
        // tells the source apart.
        QTest::newRow("Codex answers")
            << false << false << QStringList{u"give one"_qs, u"give two"_qs, u"give three"_qs} << false
            << QString();
        QTest::newRow("Codex missing")
            << true << false << QStringList{u"give one"_qs, u"give two"_qs, u"give three"_qs} << true
            << QString();
        // When both fail, the message joins the Codex error and the dictionary error with ". ".
        QTest::newRow("both fail") << true << true << QStringList() << false << missing + u". "_qs + none;
    }

    void reviewExamplesFallBackToTheDictionary()
    {
        QFETCH(bool, codexFails);
        QFETCH(bool, dictionaryFails);
        QFETCH(QStringList, shown);
        QFETCH(bool, fromDictionary);
        QFETCH(QString, failure);
        // A Codex failure also passes codexAvailable false to makeViewModel below.
        if (codexFails) {
            m_codexExamples->failure =
                LexorinError(u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs);
        }
        if (dictionaryFails) {
            m_dictionaryExamples->failure = LexorinError(u"В офлайн-словаре нет примеров с этим словом"_qs);
        }
        // One card gives the review session something to ask examples for.
        m_store->upsert(u"give"_qs, u"давать"_qs, m_now);
        const auto viewModel = makeViewModel(!codexFails);
        viewModel->startReviewSession();
        viewModel->generateReviewExamples();
        // QTRY_VERIFY keeps processing events until loading ends, up to its default timeout.
        QTRY_VERIFY(viewModel->exampleGenerationState().kind != ExampleGenerationState::Kind::loading);
        QCOMPARE(viewModel->reviewExamples(), shown);
        QCOMPARE(viewModel->reviewExamplesFromDictionary(), fromDictionary);
        QCOMPARE(viewModel->exampleGenerationState().message, failure);
        // The dictionary is asked once after a Codex failure and never when Codex answers.
        QCOMPARE(m_dictionaryExamples->calls.size(), codexFails ? 1 : 0);
    }

    // Without the dictionary to fall back on, a missing tool is reported once and then no
    // longer asked for on every card, as before.
    void withoutTheDictionaryTheToolMissingStaysQuiet()
    {
        m_codexExamples->failure =
            LexorinError(u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs);
        m_store->upsert(u"give"_qs, u"давать"_qs, m_now);
        // Codex is marked unavailable and no dictionary is attached, so the failure is reported
        // instead of any fallback.
        const auto viewModel = makeViewModel(false, false);
        viewModel->startReviewSession();
        viewModel->generateReviewExamples();
        QTRY_COMPARE(viewModel->exampleGenerationState().kind, ExampleGenerationState::Kind::failed);
        QVERIFY(!viewModel->reviewExamplesFromDictionary());
    }

    // The listening game's examples come from the dictionary too, and are kept.
    void theClozeGetsDictionaryExamples()
    {
        // Codex is marked available but fails, so the listening examples come from the dictionary.
        m_codexExamples->failure = LexorinError(u"Codex не смог создать три корректных примера"_qs);
        const auto viewModel = makeViewModel(true);
        const Card card = Card::fresh(u"give"_qs, u"давать"_qs, m_now);
        // awaited runs the task to completion and returns its Outcome.
        const Outcome<QStringList> first = awaited(viewModel->examples(card));
        QCOMPARE(first.value, std::optional(QStringList{u"give one"_qs, u"give two"_qs, u"give three"_qs}));
        // The second request returns the same list while each generator has still been called
        // once, so the first result is kept for this card.
        const Outcome<QStringList> again = awaited(viewModel->examples(card));
        QCOMPARE(again.value, first.value);
        QCOMPARE(m_dictionaryExamples->calls.size(), 1);
        QCOMPARE(m_codexExamples->calls.size(), 1);
    }

    // A stop is never turned into a fallback.
    void aStopIsNoFailure()
    {
        // The 50 ms delay keeps the Codex fetch pending when the stop is requested.
        m_codexExamples->delay = 50ms;
        std::stop_source stop;
        QCoro::Task<SourcedExamples> fetching =
            ExampleSources::fetch(m_codexExamples, m_dictionaryExamples, u"give"_qs, stop.get_token());
        stop.request_stop();
        const Outcome<SourcedExamples> outcome = awaited(std::move(fetching));
        // The outcome carries a CancellationError, and the dictionary is never asked.
        QVERIFY(outcome.errorAs<CancellationError>());
        QVERIFY(m_dictionaryExamples->calls.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ViewModelOfflineTest)
#include "tst_viewmodeloffline.moc"
