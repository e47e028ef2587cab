/*
 * Checks how LexorinViewModel orders due cards, rates through a review session, fetches example
 * sentences for the card under review, edits translations, deletes cards with a timed undo, and
 * exports the deck. Before each test, init gives a new temporary folder whose cards.json backs a
 * JSONCardStore and a new FakeExampleGenerator. Each test then fills the store, either by writing
 * a deck file through writeDeck or by upserting through the store, and only then builds the view
 * model with makeViewModel. The view model is given fake translator, deck, sync and example
 * services.
 */
#include "AsyncTest.h"
#include "FakeServices.h"
#include "FakeTranslator.h"
#include "LexorinViewModel.h"
#include "codex/UnavailableCodexServices.h"
#include "store/DeckFile.h"
#include "store/JSONCardStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

// Counts the requests that reach the generator it wraps.
class CountingExampleGenerator final : public ExampleSentenceGenerating {
public:
    // Shares ownership of the wrapped generator, so it lives as long as this wrapper.
    explicit CountingExampleGenerator(std::shared_ptr<ExampleSentenceGenerating> inner)
        : m_inner(std::move(inner))
    {
    }

    // The term is recorded before the inner call is awaited, so a request counts even when the
    // inner generator answers with a failure; its result is passed back unchanged.
    QCoro::Task<QStringList> generateExamples(QString term, std::stop_token stop) override
    {
        calls.append(term);
        QStringList examples = co_await m_inner->generateExamples(std::move(term), std::move(stop));
        co_return examples;
    }

    // Public so a test can read which terms were asked for and in what order, spelled exactly as
    // the view model passed them.
    QStringList calls;

private:
    std::shared_ptr<ExampleSentenceGenerating> m_inner;
};

// The view model's review, editing, deletion with undo, and export.
class ViewModelReviewTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::shared_ptr<JSONCardStore> m_store;
    std::shared_ptr<FakeExampleGenerator> m_examples;
    // Set once, when the test object is built, so every card time in every test is an offset from
    // the same instant.
    const QDateTime m_now = QDateTime::currentDateTimeUtc();

    // The same translator fills all three translator slots. The settings file sits in the test's
    // own temporary folder. The undo window defaults to 8 s, and theUndoOfferExpires shortens it
    // to 200 ms.
    std::unique_ptr<LexorinViewModel> makeViewModel(std::chrono::milliseconds undoWindow = 8s)
    {
        const auto translator = FakeTranslator::answering(u"перевод"_qs);
        return std::make_unique<LexorinViewModel>(
            LexorinViewModel::Services{m_store, translator, translator, translator, m_examples,
                                       std::make_shared<FakeDeckGenerator>(),
                                       std::make_shared<FakeBackendSync>()},
            LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)), undoWindow);
    }

    // A card created `createdHoursAgo` hours ago and due `dueHoursAgo` hours ago.
    Card card(const QString& english, int createdHoursAgo, int dueHoursAgo) const
    {
        // Hours are turned into seconds. For example, card("due yesterday", 30, 24) is created
        // 108000 s before m_now and is due 86400 s before it. A negative dueHoursAgo puts the due
        // time in the future: -5 gives m_now + 18000 s.
        Card made = Card::fresh(english, u"слово"_qs, m_now.addSecs(-3600 * createdHoursAgo));
        made.nextReviewAt = m_now.addSecs(-3600 * dueHoursAgo);
        return made;
    }

    void writeDeck(const QList<Card>& cards)
    {
        DeckFile deck{4, cards, {}};
        for (const Card& c : cards) {
            // One saved event per card, dated at its creation, so the store starts with one
            // activity entry per card.
            deck.activity.append(ActivityEvent::make(c.id, ActivityEvent::Kind::saved, c.createdAt));
        }
        QFile file(m_folder->filePath(u"cards.json"_qs));
        // On failure QVERIFY returns from this helper only, and the calling test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(encodeDeckFile(deck));
    }

    static QStringList englishOf(const QList<Card>& cards)
    {
        QStringList words;
        for (const Card& c : cards) {
            words.append(c.english);
        }
        return words;
    }

private slots:
    void init()
    {
        // Replacing the old QTemporaryDir deletes it with its files, so no cards.json or
        // Lexorin.conf carries over from the previous test.
        m_folder = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<JSONCardStore>(m_folder->filePath(u"cards.json"_qs));
        m_examples = std::make_shared<FakeExampleGenerator>();
    }

    void dueOrder()
    {
        // The expected order comes from the due times. First is "due yesterday" (24 h), then the
        // two due 2 h ago, then "due an hour ago". Of the two tied cards, the one created 5 h ago
        // comes before the one created 10 h ago. "not yet due" is due 5 h from now and is left
        // out.
        writeDeck({card(u"older, due with newer"_qs, 10, 2), card(u"newer, due with older"_qs, 5, 2),
                   card(u"due an hour ago"_qs, 3, 1), card(u"due yesterday"_qs, 30, 24),
                   card(u"not yet due"_qs, 1, -5)});
        const auto viewModel = makeViewModel();
        QCOMPARE(englishOf(viewModel->allDueCards()),
                 (QStringList{u"due yesterday"_qs, u"newer, due with older"_qs, u"older, due with newer"_qs,
                              u"due an hour ago"_qs}));
        // No session has been started, so the session's queue is the same as the full due list.
        QCOMPARE(viewModel->dueCards(), viewModel->allDueCards());
    }

    void aSessionWithoutDueCards()
    {
        const auto viewModel = makeViewModel();
        viewModel->startReviewSession();
        // An empty session reports full progress and position 1, not 0.
        QCOMPARE(viewModel->reviewProgress(), 1.0);
        QCOMPARE(viewModel->currentReviewPosition(), 1);
        QCOMPARE(viewModel->intervalPreview(ReviewRating::good), u"—"_qs);
        viewModel->rate(ReviewRating::good); // nothing to rate
        QCOMPARE(viewModel->reviewSessionReviewed(), 0);
        QVERIFY(!viewModel->activeReviewDeckTitle());
    }

    void ratingThroughASession()
    {
        writeDeck({card(u"first"_qs, 5, 2), card(u"second"_qs, 4, 1)});
        const auto viewModel = makeViewModel();
        viewModel->startReviewSession();
        QCOMPARE(viewModel->reviewSessionTotal(), 2);
        // Previews are for the first card before any rating, written as Russian interval text.
        QCOMPARE(viewModel->intervalPreview(ReviewRating::good), u"1 день"_qs);
        QCOMPARE(viewModel->intervalPreview(ReviewRating::again), u"10 мин"_qs);
        viewModel->setReviewShowsAnswer(true);
        // Rating hides the answer again, so the next card starts on its question.
        viewModel->rate(ReviewRating::good);
        QCOMPARE(viewModel->reviewSessionReviewed(), 1);
        QVERIFY(!viewModel->reviewShowsAnswer());
        // One of two reviewed gives 0.5, and the position moves to the second card.
        QCOMPARE(viewModel->reviewProgress(), 0.5);
        QCOMPARE(viewModel->currentReviewPosition(), 2);
        QCOMPARE(englishOf(viewModel->dueCards()), QStringList{u"second"_qs});
        viewModel->rate(ReviewRating::easy);
        QVERIFY(viewModel->dueCards().isEmpty());
        QCOMPARE(viewModel->reviewProgress(), 1.0);
        // After the last rating the position stays at the total (2) instead of running past it.
        QCOMPARE(viewModel->currentReviewPosition(), 2);
        // The two saved events written by writeDeck plus one event per rating.
        QCOMPARE(m_store->activityEvents().size(), 4);
    }

    void reviewExamplesForACardAlreadyRatedAreDropped()
    {
        writeDeck({card(u"first"_qs, 5, 2), card(u"second"_qs, 4, 1)});
        // The 200 ms delay keeps the request pending while rate() moves on; the 300 ms wait lets
        // it finish, so its late result must be thrown away.
        m_examples->delay = 200ms;
        const auto viewModel = makeViewModel();
        viewModel->generateReviewExamples();
        QCOMPARE(viewModel->exampleGenerationState().kind, ExampleGenerationState::Kind::loading);
        viewModel->rate(ReviewRating::good); // the next card is shown before the answer
        QTest::qWait(300);
        QVERIFY(viewModel->reviewExamples().isEmpty());
        QCOMPARE(viewModel->exampleGenerationState().kind, ExampleGenerationState::Kind::idle);

        // Not cached: asking for "first" again asks the generator again.
        QCOMPARE(awaited(viewModel->examples(card(u"First"_qs, 1, 1))).value->size(), 3);
        // The dropped result left nothing cached, so "First" reached the generator as a second
        // call.
        QCOMPARE(m_examples->calls, (QStringList{u"first"_qs, u"First"_qs}));
        // "first" now reaches no generator, so the cached "First" answer serves a term that
        // differs only in case.
        awaited(viewModel->examples(card(u"first"_qs, 1, 1)));
        QCOMPARE(m_examples->calls.size(), 2); // now it is

        // After the rating the shown card is "second", so this request is for it and is awaited
        // until it reaches ready.
        viewModel->generateReviewExamples();
        QVERIFY(QTest::qWaitFor(
            [&] { return viewModel->exampleGenerationState().kind == ExampleGenerationState::Kind::ready; },
            2000));
        QCOMPARE(viewModel->reviewExamples().first(), u"second one"_qs);
    }

    void revealingNoLongerAsksForExamplesOnceCodexIsKnownMissing()
    {
        // Due 3 h, 2 h and 1 h ago, so the session shows first, second, third in that order.
        writeDeck({card(u"first"_qs, 5, 3), card(u"second"_qs, 4, 2), card(u"third"_qs, 3, 1)});
        // The counting wrapper shows how many reveals actually reach the unavailable generator.
        const auto generator = std::make_shared<CountingExampleGenerator>(
            std::make_shared<UnavailableExampleSentenceGenerator>());
        const auto translator = FakeTranslator::answering(u"перевод"_qs);
        // Built by hand because this test needs its own generator; it uses the default undo
        // window.
        LexorinViewModel viewModel(LexorinViewModel::Services{m_store, translator, translator, translator,
                                                              generator,
                                                              std::make_shared<FakeDeckGenerator>(),
                                                              std::make_shared<FakeBackendSync>()},
                                   LexorinSettings(m_folder->filePath(u"Lexorin.conf"_qs)));
        // The whole failure state is compared, including its message.
        const ExampleGenerationState missing = ExampleGenerationState::failed(
            u"Codex CLI не найден. Установите Codex или проверьте ~/.local/bin/codex"_qs);
        viewModel.startReviewSession();

        // The first reveal asks and says what is missing.
        viewModel.generateReviewExamples();
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.exampleGenerationState(), missing, 2000);
        QCOMPARE(generator->calls, QStringList{u"first"_qs});

        // The next reveals ask nothing and repeat nothing.
        for (const QString& next : {u"second"_qs, u"third"_qs}) {
            viewModel.rate(ReviewRating::good);
            // The current card is read as a map, and its "english" value identifies it.
            QCOMPARE(viewModel.currentReviewCard().value(u"english"_qs).toString(), next);
            viewModel.generateReviewExamples();
            // The short wait gives any request that would have started time to change the state;
            // it must stay idle.
            QTest::qWait(50);
            QCOMPARE(viewModel.exampleGenerationState(),
                     ExampleGenerationState::of(ExampleGenerationState::Kind::idle));
            QCOMPARE(generator->calls.size(), 1);
        }

        // Asking again for the card shown is the learner's own request: it is answered.
        viewModel.generateReviewExamples();
        QTRY_COMPARE_WITH_TIMEOUT(viewModel.exampleGenerationState(), missing, 2000);
        // "second" was never asked for, and the repeat on "third" was.
        QCOMPARE(generator->calls, (QStringList{u"first"_qs, u"third"_qs}));
    }

    void reviewExamplesWithoutACard()
    {
        const auto viewModel = makeViewModel();
        // No due cards, so the failure comes without any call to the generator.
        viewModel->generateReviewExamples();
        QCOMPARE(viewModel->exampleGenerationState(),
                 ExampleGenerationState::failed(u"Нет карточки для примеров"_qs));
    }

    void editingATranslation()
    {
        // upsert's result gives the stored card, whose id is what the edit needs.
        const QUuid id = m_store->upsert(u"run"_qs, u"бегать"_qs, m_now).card().id;
        const auto viewModel = makeViewModel();
        QVERIFY(viewModel->updateCardTranslation(id, u"бежать"_qs));
        QCOMPARE(viewModel->toast(), std::optional(u"Перевод обновлён"_qs));
        QCOMPARE(viewModel->cards().first().russian, u"бежать"_qs);
        // A translation of only spaces is refused with false, and the toast asks for one.
        QVERIFY(!viewModel->updateCardTranslation(id, u"  "_qs));
        QCOMPARE(viewModel->toast(), std::optional(u"Добавьте перевод"_qs));
    }

    void deletionCanBeUndoneWithinTheWindow()
    {
        QSet<QUuid> ids;
        for (const QString& word : {u"one"_qs, u"two"_qs, u"three"_qs}) {
            // Only these three ids are deleted; "kept" stays out of the set.
            ids.insert(m_store->upsert(word, u"слово"_qs, m_now).card().id);
        }
        m_store->upsert(u"kept"_qs, u"слово"_qs, m_now);
        const auto viewModel = makeViewModel();
        viewModel->deleteCards(ids);
        QCOMPARE(viewModel->deletionUndoTitle(), std::optional(u"Удалено слов: 3"_qs));
        QCOMPARE(viewModel->toast(), std::optional(u"Удалено слов: 3"_qs));
        QCOMPARE(viewModel->cards().size(), 1);
        // The activity count follows the cards: one entry is left for "kept", and undo brings back
        // all four.
        QCOMPARE(m_store->activityEvents().size(), 1);

        viewModel->undoLastDeletion();
        QCOMPARE(viewModel->cards().size(), 4);
        QCOMPARE(m_store->activityEvents().size(), 4);
        QCOMPARE(viewModel->toast(), std::optional(u"Удаление отменено"_qs));
        QVERIFY(!viewModel->deletionUndoTitle());
    }

    // A term deleted and then typed again: undoing the deletion keeps the learner's new
    // card (one card per term) and still restores the rest of the deletion.
    void undoingADeletionOfATermTypedAgain()
    {
        const QUuid apple = m_store->upsert(u"apple"_qs, u"яблоко"_qs, m_now).card().id;
        const QUuid pear = m_store->upsert(u"pear"_qs, u"груша"_qs, m_now).card().id;
        const auto viewModel = makeViewModel();
        viewModel->deleteCards({apple, pear});
        // The capital letter and trailing space make a different spelling of "apple". The stored
        // term becomes "Apple" (trimmed), and undo treats it as the same term as the deleted card.
        viewModel->setEnglish(u"Apple "_qs);
        viewModel->updateRussianManually(u"яблоко зелёное"_qs);
        QVERIFY(viewModel->saveCapturedCard());

        viewModel->undoLastDeletion();
        QCOMPARE(viewModel->toast(), std::optional(u"Удаление отменено"_qs));
        QStringList terms = englishOf(m_store->allCards());
        terms.sort();
        QCOMPARE(terms, (QStringList{u"Apple"_qs, u"pear"_qs}));
        for (const Card& card : m_store->allCards()) {
            QVERIFY(card.id != apple);
            if (card.english == u"Apple"_qs) {
                QCOMPARE(card.russian, u"яблоко зелёное"_qs);
            }
        }
        // Gathers every card id that still has activity, to check that history exists only for
        // cards that are present.
        QSet<QUuid> loggedCards;
        for (const ActivityEvent& event : m_store->activityEvents()) {
            loggedCards.insert(event.cardID);
        }
        QVERIFY(!loggedCards.contains(apple)); // no history of a card that is not there
        QVERIFY(loggedCards.contains(pear));
    }

    void theUndoOfferExpires()
    {
        const QUuid id = m_store->upsert(u"gone"_qs, u"слово"_qs, m_now).card().id;
        // A 200 ms window; the wait below allows up to 2000 ms for the offer to lapse.
        const auto viewModel = makeViewModel(200ms);
        viewModel->deleteCard(id);
        QCOMPARE(viewModel->deletionUndoTitle(), std::optional(u"Слово удалено"_qs));
        QVERIFY(QTest::qWaitFor([&] { return !viewModel->deletionUndoTitle(); }, 2000));
        // The offer has lapsed, so undo brings nothing back.
        viewModel->undoLastDeletion();
        QVERIFY(viewModel->cards().isEmpty());
    }

    void aSecondDeletionReplacesTheFirst()
    {
        const QUuid first = m_store->upsert(u"first"_qs, u"слово"_qs, m_now).card().id;
        const QUuid second = m_store->upsert(u"second"_qs, u"слово"_qs, m_now).card().id;
        const auto viewModel = makeViewModel();
        viewModel->deleteCard(first);
        // The second deletion replaces the pending undo, so the first card can no longer come
        // back.
        viewModel->deleteCard(second);
        viewModel->undoLastDeletion();
        QCOMPARE(englishOf(viewModel->cards()), QStringList{u"second"_qs});
        viewModel->undoLastDeletion(); // nothing left to undo
        QCOMPARE(viewModel->cards().size(), 1);
    }

    void deletingNothing()
    {
        m_store->upsert(u"kept"_qs, u"слово"_qs, m_now);
        const auto viewModel = makeViewModel();
        // An empty set is ignored silently; an unknown id gets a toast but no undo offer.
        viewModel->deleteCards({});
        QVERIFY(!viewModel->toast());
        QVERIFY(!viewModel->deletionUndoTitle());
        viewModel->deleteCard(QUuid::createUuid());
        QCOMPARE(viewModel->toast(), std::optional(u"Карточка не найдена"_qs));
        QVERIFY(!viewModel->deletionUndoTitle());
    }

    void exporting()
    {
        m_store->upsert(u"apple"_qs, u"яблоко"_qs, m_now);
        const auto viewModel = makeViewModel();
        bool asked = false;
        // A chooser that returns no path means the choice was cancelled, so export writes nothing
        // and shows no toast.
        viewModel->setExportLocationChooser([&asked] {
            asked = true;
            return std::optional<QString>();
        });
        viewModel->exportDeck();
        QVERIFY(asked);
        QVERIFY(!viewModel->toast());

        const QString path = m_folder->filePath(u"Lexorin.tsv"_qs);
        viewModel->setExportLocationChooser([path] { return std::optional(path); });
        viewModel->exportDeck();
        QCOMPARE(viewModel->toast(), std::optional(u"Экспортирована 1 карточка"_qs));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the end of the file is checked, so the last row must be the English word, a tab,
        // the Russian word and a newline.
        QVERIFY(file.readAll().endsWith("apple\tяблоко\n"));

        // The parent folders do not exist, so the write fails and the toast carries the system's
        // reason.
        viewModel->setExportLocationChooser(
            [this] { return std::optional(m_folder->filePath(u"no/such/a.tsv"_qs)); });
        viewModel->exportDeck();
        // The system's reason, in Russian like the lead, and not a second lead.
        QCOMPARE(viewModel->toast(),
                 std::optional(u"Не удалось экспортировать: нет такого файла или папки"_qs));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ViewModelReviewTest)
#include "tst_viewmodelreview.moc"
