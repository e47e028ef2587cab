/*
 * Runs the review session, card editing and deletion with a timed undo, and the deck export, by
 * calling into LexorinViewModel and announcing changes through its signals. A session counts the
 * due cards when it starts, and each rate() reviews the first due card and reloads the view model.
 * Examples for that card come from the view model's cache or from an asynchronous fetch through
 * ExampleSources. A deletion keeps its snapshot so that undoLastDeletion can restore it until
 * expireDeletion clears it after the undo window. Both coroutines check a stop token from a
 * TaskSlot and a QPointer to the view model before they touch any state.
 */
#include "ReviewFacet.h"

#include "ExampleSources.h"
#include "LexorinViewModel.h"
#include "TaskErrors.h"
#include "common/CalendarDay.h"
#include "common/LexorinError.h"
#include "common/RussianText.h"
#include "common/TaskOutcome.h"
#include "learning/AnkiExporter.h"
#include "learning/ReviewScheduler.h"
#include "translation/TranslationChainError.h"

#include <QCoroTimer>

// ---- Review --------------------------------------------------------------------------------

void ReviewFacet::setReviewShowsAnswer(bool shows)
{
    assignAndAnnounce(m_reviewShowsAnswer, shows, m_viewModel, &LexorinViewModel::reviewChanged);
}

void ReviewFacet::startReviewSession()
{
    // The total is fixed when the session starts and reloads do not change it, so with 5 due cards
    // the progress after two ratings is 2/5 = 0.4.
    m_reviewSessionTotal = int(m_viewModel.dueCards().size());
    m_reviewSessionReviewed = 0;
    m_reviewShowsAnswer = false;
    // One signal covers the three assignments above. Examples from the previous card are then
    // dropped and any toast is cleared.
    emit m_viewModel.reviewChanged();
    resetReviewExamples();
    m_viewModel.setToast(std::nullopt);
}

double ReviewFacet::reviewProgress() const
{
    // A session with no cards reports full progress, so an empty queue never divides by zero.
    return m_reviewSessionTotal < 1 ? 1.0 : double(m_reviewSessionReviewed) / double(m_reviewSessionTotal);
}

int ReviewFacet::currentReviewPosition() const
{
    // The position is one past the reviewed count, capped at the total: with 3 cards and 3
    // reviewed it stays at 3, and an empty session shows 1.
    return std::min(m_reviewSessionReviewed + 1, std::max(m_reviewSessionTotal, 1));
}

QString ReviewFacet::intervalPreview(ReviewRating rating) const
{
    const QList<Card>& due = m_viewModel.dueCards();
    if (due.isEmpty()) {
        return QStringLiteral("—");
    }
    // The preview is always for the first due card, the one rate() would grade, counted from now
    // in CalendarDay's current time zone.
    return ReviewScheduler::intervalDescription(due.first(), rating, QDateTime::currentDateTimeUtc(),
                                                CalendarDay::currentTimeZone());
}

void ReviewFacet::rate(ReviewRating rating)
{
    const QList<Card>& due = m_viewModel.dueCards();
    if (due.isEmpty()) {
        return;
    }
    // The id is copied because the due list referenced above can change once the store records the
    // review and the view model reloads.
    const QUuid shown = due.first().id;
    resetReviewExamples();
    // This is cleared for every rating attempt, so the next reveal is judged afresh for asking or
    // staying quiet.
    m_cardRevealedQuietly = QUuid();
    try {
        m_viewModel.m_services.store->review(shown, rating, QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        // On a store failure the counters stay as they were and the same card remains first, with
        // the error shown in a toast.
        m_viewModel.setToast(error.description());
        return;
    }
    // The counter advances only after the store accepted the review; reload then refreshes the due
    // list so the next card becomes first.
    ++m_reviewSessionReviewed;
    m_reviewShowsAnswer = false;
    emit m_viewModel.reviewChanged();
    m_viewModel.reload();
}

void ReviewFacet::resetReviewExamples()
{
    // Cancelling first keeps a fetch already in flight from being applied over the cleared
    // examples.
    m_exampleTask.cancel();
    setReviewExamples(SourcedExamples(), ExampleGenerationState::of(ExampleGenerationState::Kind::idle));
}

void ReviewFacet::setReviewExamples(const SourcedExamples& examples, const ExampleGenerationState& state)
{
    // Emits only when the examples or the state actually differ, so repeated resets send no
    // signal.
    if (!(m_reviewExamples == examples) || !(m_exampleGenerationState == state)) {
        m_reviewExamples = examples;
        m_exampleGenerationState = state;
        emit m_viewModel.reviewExamplesChanged();
    }
}

void ReviewFacet::generateReviewExamples()
{
    const std::stop_token stop = m_exampleTask.restart();
    const QList<Card>& due = m_viewModel.dueCards();
    if (due.isEmpty()) {
        setReviewExamples(SourcedExamples(),
                          ExampleGenerationState::failed(QStringLiteral("Нет карточки для примеров")));
        return;
    }
    const Card card = due.first();
    // Examples cached for the card's English term are shown at once, with no request.
    if (const std::optional<SourcedExamples> cached = m_viewModel.cachedExamples(card.english)) {
        setReviewExamples(*cached, ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
        return;
    }
    // With the dictionary to fall back on, a missing tool costs nothing: ask anyway.
    const std::shared_ptr<ExampleSentenceGenerating>& dictionary =
        m_viewModel.m_services.offlineExampleGenerator;
    // The tool is known to be missing, there is no dictionary to fall back on, and this card has
    // not been revealed quietly yet: the card is marked and stays idle without asking. A second
    // call for the same card skips this branch and asks.
    if (m_exampleToolMissing && !dictionary && m_cardRevealedQuietly != card.id) {
        m_cardRevealedQuietly = card.id;
        setReviewExamples(SourcedExamples(), ExampleGenerationState::of(ExampleGenerationState::Kind::idle));
        return;
    }
    setReviewExamples(SourcedExamples(), ExampleGenerationState::of(ExampleGenerationState::Kind::loading));
    // The returned task is not kept; the coroutine publishes its result itself, and until then the
    // loading state stays shown.
    runReviewExamples(&m_viewModel, m_viewModel.m_services.exampleGenerator, dictionary, card, stop);
}

QCoro::Task<void> ReviewFacet::runReviewExamples(QPointer<LexorinViewModel> self,
                                                 std::shared_ptr<ExampleSentenceGenerating> generator,
                                                 std::shared_ptr<ExampleSentenceGenerating> dictionary,
                                                 Card card, std::stop_token stop)
{
    QCoro::Task<TaskOutcome<SourcedExamples>> asking = captureOutcome(
        ExampleSources::fetch(std::move(generator), std::move(dictionary), card.english, stop));
    // The fetch comes back as an outcome holding either a value or an error, which the checks
    // below inspect.
    const TaskOutcome<SourcedExamples> outcome = co_await std::move(asking);
    // Applied only while the same card is still the one under review.
    if (stop.stop_requested() || !self || (outcome.error && TaskErrors::isCancellation(outcome.error))) {
        co_return;
    }
    const QList<Card>& due = self->dueCards();
    // If rating has moved on to another card, these examples would belong to the wrong card, so
    // they are dropped.
    if (due.isEmpty() || due.first().id != card.id) {
        co_return;
    }
    ReviewFacet& review = self->m_review;
    if (outcome.value) {
        // A success is cached by the English term, so generateReviewExamples serves any later
        // reveal of that term from the cache.
        self->cacheExamples(card.english, *outcome.value);
        review.setReviewExamples(*outcome.value,
                                 ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
    } else {
        // A missing tool is remembered so that reveals of other cards stay quiet. Marking this
        // card means the next request for it skips the quiet branch and is answered.
        if (TranslationChainError::isMissingCodex(outcome.error)) {
            review.m_exampleToolMissing = true;
            review.m_cardRevealedQuietly = card.id;
        }
        review.setReviewExamples(SourcedExamples(),
                                 ExampleGenerationState::failed(TaskErrors::descriptionOf(outcome.error)));
    }
}

// ---- Editing and deletion ----------------------------------------------------------------------

bool ReviewFacet::updateCardTranslation(const QUuid& id, const QString& russian)
{
    try {
        // On failure the toast carries the store's message, and false tells the caller that the
        // edit did not take.
        m_viewModel.m_services.store->updateTranslation(id, russian, QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return false;
    }
    // Reload comes before the confirmation toast so the shown cards already carry the new
    // translation.
    m_viewModel.reload();
    m_viewModel.setToast(QStringLiteral("Перевод обновлён"));
    return true;
}

void ReviewFacet::deleteCard(const QUuid& id)
{
    try {
        // The store returns what it removed. registerDeletion makes that snapshot the pending
        // undo, replacing any earlier one, and passes no custom topic.
        DeletionSnapshot snapshot = m_viewModel.m_services.store->deleteCards({id});
        registerDeletion(std::move(snapshot), std::nullopt, QStringLiteral("Слово удалено"));
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return;
    }
    // Reload runs only after a successful deletion.
    m_viewModel.reload();
}

void ReviewFacet::deleteCards(const QSet<QUuid>& ids)
{
    // An empty selection does nothing: no store call, no toast and no undo.
    if (ids.isEmpty()) {
        return;
    }
    try {
        DeletionSnapshot snapshot = m_viewModel.m_services.store->deleteCards(ids);
        // The title uses the snapshot's count rather than the size of the selection.
        const QString title = QStringLiteral("Удалено слов: %1").arg(snapshot.deletedCount());
        registerDeletion(std::move(snapshot), std::nullopt, title);
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return;
    }
    m_viewModel.reload();
}

void ReviewFacet::setDeletionUndoTitle(const std::optional<QString>& title)
{
    assignAndAnnounce(m_deletionUndoTitle, title, m_viewModel, &LexorinViewModel::deletionUndoChanged);
}

void ReviewFacet::registerDeletion(DeletionSnapshot snapshot, std::optional<RecommendedDeckTopic> customTopic,
                                   QString title)
{
    // The token from restart goes to the expiry coroutine, which clears the pending deletion only
    // if that token has not been stopped.
    const std::stop_token stop = m_deletionUndoTask.restart();
    m_pendingDeletion = PendingDeletion{std::move(snapshot), std::move(customTopic)};
    setDeletionUndoTitle(title);
    m_viewModel.setToast(title);
    expireDeletion(&m_viewModel, m_undoWindow, stop);
}

QCoro::Task<void> ReviewFacet::expireDeletion(QPointer<LexorinViewModel> self,
                                              std::chrono::milliseconds window, std::stop_token stop)
{
    co_await QCoro::sleepFor(window);
    // Once the window has passed, the deletion and its title are cleared only if the token was not
    // stopped and the view model still exists.
    if (stop.stop_requested() || !self) {
        co_return;
    }
    self->m_review.m_pendingDeletion.reset();
    self->m_review.setDeletionUndoTitle(std::nullopt);
}

void ReviewFacet::undoLastDeletion()
{
    if (!m_pendingDeletion) {
        return;
    }
    // With the expiry task cancelled first, a failed restore below leaves the deletion pending
    // with no deadline.
    m_deletionUndoTask.cancel();
    try {
        // Cards whose term is in the deck again are left out, so restoring does not duplicate a
        // word that was retyped after the deletion.
        m_viewModel.m_services.store->restore(
            withoutRetypedCards(m_pendingDeletion->snapshot, m_viewModel.cards()));
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        return; // still undoable until the next deletion replaces it
    }
    if (m_pendingDeletion->customTopic) {
        // A custom deck topic that was removed with the deletion is kept again along with its
        // cards.
        m_viewModel.m_decks.keepCustomTopic(*m_pendingDeletion->customTopic);
    }
    m_pendingDeletion.reset();
    setDeletionUndoTitle(std::nullopt);
    m_viewModel.reload();
    m_viewModel.setToast(QStringLiteral("Удаление отменено"));
}

DeletionSnapshot ReviewFacet::withoutRetypedCards(DeletionSnapshot snapshot, const QList<Card>& deck)
{
    // Terms are compared through foldedKey. If the snapshot holds cards A and B and the deck now
    // has a card whose folded term matches A's, only B is restored and A's activity is dropped
    // with it.
    QSet<QString> keptTerms;
    for (const Card& card : deck) {
        keptTerms.insert(LexorinViewModel::foldedKey(card.english));
    }
    QSet<QUuid> skipped;
    snapshot.cards.removeIf([&](const Card& card) {
        if (!keptTerms.contains(LexorinViewModel::foldedKey(card.english))) {
            return false;
        }
        skipped.insert(card.id);
        return true;
    });
    // Activity of the skipped cards is removed too, so no restored event points at a card that was
    // not restored.
    snapshot.activity.removeIf(
        [&skipped](const ActivityEvent& event) { return skipped.contains(event.cardID); });
    return snapshot;
}

// ---- Export ------------------------------------------------------------------------------------

void ReviewFacet::exportDeck()
{
    // With no chooser installed, the export behaves like a cancel.
    const std::optional<QString> location = m_chooseExportLocation ? m_chooseExportLocation() : std::nullopt;
    if (!location || location->isEmpty()) {
        return; // cancelled: nothing written, nothing said
    }
    const QList<Card>& cards = m_viewModel.cards();
    try {
        // A FileSystemError becomes a toast with the system reason; any other exception leaves
        // this function. On success the verb form is picked by the card count.
        AnkiExporter::write(cards, *location);
        m_viewModel.setToast(RussianText::pluralWord(cards.size(), QStringLiteral("Экспортирована "),
                                                     QStringLiteral("Экспортировано "),
                                                     QStringLiteral("Экспортировано ")) +
                             RussianText::cardCount(cards.size()));
    } catch (const FileSystemError& error) {
        m_viewModel.setToast(QStringLiteral("Не удалось экспортировать: ") + error.systemReason());
    }
}
