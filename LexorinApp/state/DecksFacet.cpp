/*
 * Runs the topic-deck marketplace and productive practice for the view model. allTopics assembles
 * the grid's topics from the catalogue, the offline shelf and the learner's own topics.
 * refreshTopicRows combines them with the view model's per-deck card counts and the current
 * generation state into rows for the list model. A build either reads an offline deck at once or
 * starts a cancellable coroutine through m_generationTask. Either way the result becomes the
 * pending deck, which the learner trims and then imports through the store, after which the view
 * model reloads. Store calls that throw LexorinError end in a toast and leave state as it was.
 */
#include "DecksFacet.h"

#include "LexorinViewModel.h"
#include "TaskErrors.h"
#include "codex/RecommendedDeckCatalog.h"
#include "common/LexorinError.h"
#include "common/RussianText.h"
#include "common/TaskOutcome.h"
#include "learning/ActiveVocabularyEvaluator.h"
#include "speech/SpokenAnswerJudge.h"
#include "store/CardStoreError.h"

#include <QCollator>

namespace {

// Linear scan of the catalogue; ids are compared exactly, with no trimming or case folding.
bool isBuiltInTopic(const QString& id)
{
    const QList<RecommendedDeckTopic>& topics = RecommendedDeckCatalog::topics();
    return std::any_of(topics.begin(), topics.end(),
                       [&id](const RecommendedDeckTopic& topic) { return topic.id == id; });
}

// A topic of the catalogue or of the offline shelf, never kept among the learner's own.
bool isShippedTopic(const QString& id)
{
    return isBuiltInTopic(id) || OfflineDeckShelf::isOfflineTopic(id);
}

// Same id test as isBuiltInTopic over any list; an empty list gives false.
bool containsTopic(const QList<RecommendedDeckTopic>& topics, const QString& id)
{
    return std::any_of(topics.begin(), topics.end(),
                       [&id](const RecommendedDeckTopic& topic) { return topic.id == id; });
}

} // namespace

DecksFacet::DecksFacet(LexorinViewModel& viewModel, QList<RecommendedDeckTopic> customTopics)
    : m_viewModel(viewModel), m_customTopics(std::move(customTopics))
{
}

// ---- The marketplace ----------------------------------------------------------------------

QList<RecommendedDeckTopic> DecksFacet::allTopics() const
{
    // A null shelf counts as having no offline decks rather than failing.
    const std::shared_ptr<const OfflineDeckShelf>& shelf = m_viewModel.m_services.offlineDecks;
    const QList<RecommendedDeckTopic> offline = shelf ? shelf->topics() : QList<RecommendedDeckTopic>();
    // Without the Codex tool, the decks that work come first.
    QList<RecommendedDeckTopic> topics = m_viewModel.m_services.codexAvailable
                                             ? RecommendedDeckCatalog::topics() + offline
                                             : offline + RecommendedDeckCatalog::topics();
    // Own topics go last, and one whose id matches a shipped topic is skipped, so the grid never
    // shows that id twice; it is skipped here, not erased from the kept list.
    for (const RecommendedDeckTopic& topic : m_customTopics) {
        if (!isShippedTopic(topic.id)) {
            topics.append(topic);
        }
    }
    return topics;
}

std::optional<RecommendedDeckTopic> DecksFacet::topicWithID(const QString& id) const
{
    // The full list is rebuilt on every call and the first match wins.
    for (const RecommendedDeckTopic& topic : allTopics()) {
        if (topic.id == id) {
            return topic;
        }
    }
    // A topic the learner has just described is not yet among the own topics (it is kept only on
    // import), so the pending topic is the fallback.
    if (m_pendingTopic && m_pendingTopic->id == id) {
        return m_pendingTopic;
    }
    return std::nullopt;
}

void DecksFacet::refreshTopicRows()
{
    const QHash<QString, int>& counts = m_viewModel.deckCardCounts();
    const bool codex = m_viewModel.m_services.codexAvailable;
    // The leading row has no topic and always comes first; its last field is true exactly when
    // Codex is unavailable.
    QList<DeckTopicRow> rows{DeckTopicRow{{}, true, false, 0, false, {}, false, !codex}};
    for (const RecommendedDeckTopic& topic : allTopics()) {
        // Only the row whose id matches the generation state's topic can show loading or the
        // failure message; every other row gets false and an empty message.
        const bool forThisTopic = m_generationState.topicID == topic.id;
        const bool offline = OfflineDeckShelf::isOfflineTopic(topic.id);
        const bool custom = !isShippedTopic(topic.id);
        // A topic missing from the hash reads as 0, which is what marks it as not yet imported.
        const int count = counts.value(topic.id);
        rows.append(DeckTopicRow{
            topic, false, custom, count,
            forThisTopic && m_generationState.kind == RecommendedDeckGenerationState::Kind::loading,
            forThisTopic && m_generationState.kind == RecommendedDeckGenerationState::Kind::failed
                ? m_generationState.message
                : QString(),
            offline,
            // A deck not yet imported that only Codex can make: studying or deleting an
            // imported one needs nothing.
            !codex && !offline && count < 1});
    }
    m_topicsModel.setRecords(rows);
}

void DecksFacet::setGenerationState(RecommendedDeckGenerationState state)
{
    m_generationState = std::move(state);
    // Every state change rebuilds all rows and signals, so the grid's loading and error text
    // always follow the state.
    refreshTopicRows();
    emit m_viewModel.recommendedDecksChanged();
}

void DecksFacet::setPending(std::optional<RecommendedDeckTopic> topic,
                            QList<RecommendedVocabularyEntry> entries)
{
    m_pendingTopic = std::move(topic);
    m_pendingEntries = std::move(entries);
    // The list model gets its own copy, so it matches m_pendingEntries only because both are set
    // here together.
    m_pendingEntriesModel.setRecords(m_pendingEntries);
}

void DecksFacet::setCustomTopics(QList<RecommendedDeckTopic> topics)
{
    m_customTopics = std::move(topics);
    // Written to settings before the rows refresh, so the stored list matches what the grid shows.
    m_viewModel.m_settings.setCustomDeckTopics(m_customTopics);
    refreshTopicRows();
    emit m_viewModel.recommendedDecksChanged();
}

void DecksFacet::keepCustomTopic(const RecommendedDeckTopic& topic)
{
    // A topic whose id is already kept is not added a second time.
    if (!containsTopic(m_customTopics, topic.id)) {
        setCustomTopics(m_customTopics + QList<RecommendedDeckTopic>{topic});
    }
}

// ---- Generating and importing ------------------------------------------------------------

void DecksFacet::buildDeck(const RecommendedDeckTopic& topic, qint64 wordCount)
{
    // Offline topics skip the generator; buildOfflineDeck cancels any running task itself.
    if (OfflineDeckShelf::isOfflineTopic(topic.id)) {
        buildOfflineDeck(topic);
        return;
    }
    // The token is handed to the coroutine, which drops its result once a stop is requested.
    const std::stop_token stop = m_generationTask.restart();
    // Loading is set before the coroutine starts, so the row shows it even if the generator
    // answers at once.
    setGenerationState(RecommendedDeckGenerationState::loading(topic.id));
    m_viewModel.setToast(std::nullopt);
    // The returned task is not stored; the coroutine relies on the token and the QPointer alone.
    // The count is clamped: 0 asks for 1, 250 asks for 100.
    runDeckGeneration(&m_viewModel, m_viewModel.m_services.recommendedDeckGenerator, topic,
                      std::clamp<qint64>(wordCount, 1, 100), stop);
}

void DecksFacet::buildOfflineDeck(const RecommendedDeckTopic& topic)
{
    m_generationTask.cancel(); // a generation still running would replace this deck
    m_viewModel.setToast(std::nullopt);
    const std::shared_ptr<const OfflineDeckShelf>& shelf = m_viewModel.m_services.offlineDecks;
    const QList<OfflineDeckEntry> entries = shelf ? shelf->entries(topic.id) : QList<OfflineDeckEntry>();
    // Words the learner already has are not offered again.
    QList<RecommendedVocabularyEntry> words = OfflineDeckShelf::newWords(entries, m_viewModel.cards());
    // The two notices are told apart by whether the shelf gave any entries: none at all (missing
    // shelf or topic) versus every word already among the cards.
    if (words.isEmpty()) {
        setGenerationState(RecommendedDeckGenerationState::failed(
            topic.id, entries.isEmpty() ? QStringLiteral("Офлайн-колода не найдена: переустановите Lexorin")
                                        : QStringLiteral("Все слова этой колоды уже есть в словаре")));
        return;
    }
    // Taken before words is moved into setPending.
    const qsizetype count = words.size();
    setPending(topic, std::move(words));
    setGenerationState(RecommendedDeckGenerationState::ready(topic.id));
    m_viewModel.setToast(QStringLiteral("Проверьте %1 перед добавлением").arg(RussianText::wordCount(count)));
}

void DecksFacet::abandonGeneration()
{
    m_generationTask.cancel();
    // Only a loading state is reset; a ready or failed state stays visible.
    if (m_generationState.kind == RecommendedDeckGenerationState::Kind::loading) {
        setGenerationState(RecommendedDeckGenerationState::idle()); // the topic can be asked again
    }
}

// Static and given a QPointer so that, if the view model is destroyed during the await, the
// pointer reads null and the result is dropped.
QCoro::Task<void> DecksFacet::runDeckGeneration(QPointer<LexorinViewModel> self,
                                                std::shared_ptr<RecommendedDeckGenerating> generator,
                                                RecommendedDeckTopic topic, qint64 wordCount,
                                                std::stop_token stop)
{
    // captureOutcome turns a thrown error into outcome.error, so it can be inspected after the
    // await.
    QCoro::Task<TaskOutcome<QList<RecommendedVocabularyEntry>>> asking =
        captureOutcome(generator->generateDeck(topic, wordCount, stop));
    const TaskOutcome<QList<RecommendedVocabularyEntry>> outcome = co_await std::move(asking);
    // A stop or a destroyed view model discards even a successful result, and a cancellation error
    // ends quietly with no failed state.
    if (stop.stop_requested() || !self || (outcome.error && TaskErrors::isCancellation(outcome.error))) {
        co_return;
    }
    DecksFacet& decks = self->m_decks;
    if (!outcome.value) {
        // The pending deck of an earlier generation stays as it was.
        const QString reason = TaskErrors::descriptionOf(outcome.error);
        decks.setGenerationState(RecommendedDeckGenerationState::failed(topic.id, reason));
        // A topic the learner has just described has no card in the grid to show the
        // failure on (it is kept only once imported): the notice says it.
        if (!isShippedTopic(topic.id) && !containsTopic(decks.m_customTopics, topic.id)) {
            self->setToast(reason);
        }
        co_return;
    }
    // On success the earlier pending deck is replaced as a whole.
    decks.setPending(topic, *outcome.value);
    decks.setGenerationState(RecommendedDeckGenerationState::ready(topic.id));
    self->setToast(
        QStringLiteral("Проверьте %1 перед добавлением").arg(RussianText::wordCount(outcome.value->size())));
}

void DecksFacet::createCustomDeck(const QString& title, const QString& focus, qint64 wordCount)
{
    // Trimmed first, so whitespace-only input counts as empty and gets the toast.
    const QString trimmedTitle = title.trimmed();
    const QString trimmedFocus = focus.trimmed();
    if (trimmedTitle.isEmpty() || trimmedFocus.isEmpty()) {
        m_viewModel.setToast(QStringLiteral("Укажите название и тему колоды"));
        return;
    }
    // The subtitle shows the requested count unclamped: asking for 150 reads as 150 while
    // buildDeck asks the generator for 100.
    const RecommendedDeckTopic topic{
        LexorinViewModel::customTopicID(trimmedTitle), trimmedTitle,
        QStringLiteral("Персональная AI\u2011колода · %1").arg(RussianText::wordCount(wordCount)),
        QStringLiteral("sparkles.rectangle.stack.fill"), trimmedFocus};
    buildDeck(topic, wordCount);
}

void DecksFacet::removePendingEntry(const RecommendedVocabularyEntry& entry)
{
    // removeAll drops every entry equal to the one given, so duplicates go together.
    QList<RecommendedVocabularyEntry> remaining = m_pendingEntries;
    remaining.removeAll(entry);
    setPending(m_pendingTopic, std::move(remaining));
    // setPending emits nothing, so the signal is raised here.
    emit m_viewModel.recommendedDecksChanged();
}

void DecksFacet::discardPendingDeck()
{
    // Idle also clears a failure message shown on any row.
    setPending(std::nullopt, {});
    setGenerationState(RecommendedDeckGenerationState::idle());
}

void DecksFacet::importPendingDeck()
{
    // A missing pending topic gets the same notice as an emptied list.
    if (!m_pendingTopic || m_pendingEntries.isEmpty()) {
        m_viewModel.setToast(QStringLiteral("Оставьте хотя бы одно слово"));
        return;
    }
    // Copied because setPending below clears m_pendingTopic.
    const RecommendedDeckTopic topic = *m_pendingTopic;
    RecommendedDeckImportOutcome outcome;
    try {
        outcome = m_viewModel.m_services.store->importRecommendedDeck(m_pendingEntries, topic.id,
                                                                      QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description()); // the pending deck stays for another try
        return;
    }
    // Cleared only after the store accepted the import.
    setPending(std::nullopt, {});
    // An own topic is kept only once its deck is imported. Settings are written directly rather
    // than through setCustomTopics, because the refresh and signal come from setGenerationState
    // below.
    if (!isShippedTopic(topic.id) && !containsTopic(m_customTopics, topic.id)) {
        m_customTopics.append(topic);
        m_viewModel.m_settings.setCustomDeckTopics(m_customTopics);
    }
    // Ready with nothing pending: the row stops loading, and after the reload it shows the
    // imported count.
    setGenerationState(RecommendedDeckGenerationState::ready(topic.id));
    m_viewModel.reload();
    m_viewModel.setToast(QStringLiteral("Колода «%1» добавлена: %2")
                             .arg(topic.title, RussianText::wordCount(outcome.total())));
}

void DecksFacet::startDeckReview(const RecommendedDeckTopic& topic)
{
    // A topic missing from the counts reads as 0 and cannot be studied.
    if (m_viewModel.deckCardCounts().value(topic.id) < 1) {
        m_viewModel.setToast(QStringLiteral("Сначала соберите эту колоду"));
        return;
    }
    // The deck is set before the mode changes, so review starts on this deck.
    m_viewModel.setActiveReviewDeck(topic.id);
    m_viewModel.setMode(Mode::review);
}

void DecksFacet::deleteDeck(const RecommendedDeckTopic& topic)
{
    DeletionSnapshot snapshot;
    try {
        snapshot = m_viewModel.m_services.store->deleteDeck(topic.id);
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return;
    }
    // Stays empty for a shipped topic. Only an own topic is dropped from settings and handed on
    // with the snapshot, so undoing can keep it again through keepCustomTopic.
    std::optional<RecommendedDeckTopic> customTopic;
    const auto kept =
        std::find_if(m_customTopics.begin(), m_customTopics.end(),
                     [&topic](const RecommendedDeckTopic& custom) { return custom.id == topic.id; });
    if (kept != m_customTopics.end()) {
        customTopic = *kept;
        QList<RecommendedDeckTopic> remaining = m_customTopics;
        remaining.removeIf([&topic](const RecommendedDeckTopic& custom) { return custom.id == topic.id; });
        setCustomTopics(std::move(remaining));
    }
    // The active review deck is cleared when it is the deleted one, so review does not stay on an
    // emptied deck.
    if (m_viewModel.activeReviewDeckID() == topic.id) {
        m_viewModel.setActiveReviewDeck(std::nullopt);
    }
    m_viewModel.m_review.registerDeletion(std::move(snapshot), std::move(customTopic),
                                          QStringLiteral("Колода «%1» удалена").arg(topic.title));
    m_viewModel.reload();
}

// ---- Productive practice ----------------------------------------------------------------

QList<Card> DecksFacet::inPracticeOrder(QList<Card> cards) const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A card never practised gets the smallest value, so it sorts before any practised card with
    // the same stage and correct count.
    const auto lastPractice = [](const Card& card) {
        return card.lastProductiveAt ? card.lastProductiveAt->toMSecsSinceEpoch()
                                     : std::numeric_limits<qint64>::min();
    };
    // Stable sort, so cards equal on all four keys keep the order cards() gave them. For example,
    // a card at stage 0 with 3 correct recalls comes before one at stage 1 with 0.
    std::stable_sort(cards.begin(), cards.end(), [&](const Card& a, const Card& b) {
        const int stageA = int(ActiveVocabularyEvaluator::stage(a));
        const int stageB = int(ActiveVocabularyEvaluator::stage(b));
        if (stageA != stageB) {
            return stageA < stageB;
        }
        if (a.productiveCorrect != b.productiveCorrect) {
            return a.productiveCorrect < b.productiveCorrect;
        }
        if (lastPractice(a) != lastPractice(b)) {
            return lastPractice(a) < lastPractice(b);
        }
        // Case-insensitive, so English words differing only in case tie and keep their input
        // order.
        return collator.compare(a.english, b.english) < 0;
    });
    return cards;
}

QList<Card> DecksFacet::advancedProductivePracticeCards() const
{
    QList<Card> advanced = m_viewModel.cards();
    // Advanced means at least one correct productive recall.
    advanced.removeIf([](const Card& card) { return card.productiveCorrect < 1; });
    return inPracticeOrder(std::move(advanced));
}

QList<Card> DecksFacet::productivePracticeCards() const
{
    return inPracticeOrder(m_viewModel.cards());
}

std::optional<Card> DecksFacet::nextProductiveCard(bool advancedOnly,
                                                   const std::optional<QUuid>& excluding) const
{
    const QList<Card> candidates =
        advancedOnly ? advancedProductivePracticeCards() : inPracticeOrder(m_viewModel.cards());
    // With two or more candidates, the first one in practice order that is not the excluded card
    // is returned. With a single candidate it is returned even when excluded.
    if (excluding && candidates.size() >= 2) {
        for (const Card& card : candidates) {
            if (card.id != *excluding) {
                return card;
            }
        }
    }
    if (candidates.isEmpty()) {
        return std::nullopt;
    }
    return candidates.first(); // a one-card deck can be practised again and again
}

std::optional<bool> DecksFacet::submitVoiceRecall(const QUuid& cardID, const QString& transcript,
                                                  bool expectsRussian, qint64 elapsedMilliseconds,
                                                  const QDateTime& now)
{
    // A card removed meanwhile gives a toast and nullopt before the store is asked.
    const std::optional<Card> card = m_viewModel.cardWithID(cardID);
    if (!card) {
        m_viewModel.setToast(CardStoreError::descriptionFor(CardStoreError::Kind::cardNotFound));
        return std::nullopt;
    }
    const QString& expected = expectsRussian ? card->russian : card->english;
    // The transcript is judged against the Russian or the English side, as the caller says.
    const bool correct = SpokenAnswerJudge::answerMatches(transcript, expected);
    try {
        // Recorded whether correct or not. Nullopt means nothing was recorded, which differs from
        // false, a wrong answer that was recorded.
        m_viewModel.m_services.store->recordProductiveRecall(cardID, correct, false, elapsedMilliseconds,
                                                             now);
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return std::nullopt;
    }
    // Reloaded only after a successful record, so stage and counts reflect this answer.
    m_viewModel.reload();
    return correct;
}

std::optional<bool> DecksFacet::submitContextSentence(const QUuid& cardID, const QString& sentence,
                                                      const QDateTime& now)
{
    const std::optional<Card> card = m_viewModel.cardWithID(cardID);
    if (!card) {
        m_viewModel.setToast(CardStoreError::descriptionFor(CardStoreError::Kind::cardNotFound));
        return std::nullopt;
    }
    // A sentence without the target returns false before the store is touched, so unlike a wrong
    // voice recall this miss is not recorded.
    if (!ActiveVocabularyEvaluator::sentenceUsesTarget(sentence, card->english)) {
        return false;
    }
    try {
        m_viewModel.m_services.store->recordContextUse(cardID, now);
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return std::nullopt;
    }
    m_viewModel.reload();
    return true;
}
