/*
 * Holds the quick-capture form's state for LexorinViewModel, which is the English text, its
 * Russian translation, the route and state of that translation, and example sentences. Every
 * setter notifies the view model through one of its signals. Changing the English cancels pending
 * work, then either answers from a known card or starts a translation coroutine; the automatic
 * route runs a local and a remote translator together, while the ai route asks only the router.
 * The coroutines are static, and they hold the view model through a QPointer along with a stop
 * token. After each await they check stillCurrent before writing back through self->m_capture.
 * Saving upserts the card and clears the form, and examples are cached through the view model.
 */
#include "CaptureFacet.h"

#include "LexorinViewModel.h"
#include "TaskErrors.h"
#include "common/LexorinError.h"
#include "common/TaskOutcome.h"
#include "store/CardStoreError.h"
#include "translation/QuickCaptureText.h"
#include "translation/RussianTranslationValidator.h"
#include "translation/TranslationRouting.h"

#include <QCoroTimer>

using TaskErrors::failedTranslationMessage;
using TaskErrors::isCancellation;

// ---- State changes -----------------------------------------------------------------------

void CaptureFacet::setEnglish(const QString& english)
{
    // Each setter passes the view model's matching signal to assignAndAnnounce, so the screens
    // follow the view model rather than this facet.
    assignAndAnnounce(m_english, english, m_viewModel, &LexorinViewModel::englishUpdated);
}

void CaptureFacet::setRussian(const QString& russian)
{
    assignAndAnnounce(m_russian, russian, m_viewModel, &LexorinViewModel::russianChanged);
}

void CaptureFacet::setTranslationState(const TranslationState& state)
{
    assignAndAnnounce(m_translationState, state, m_viewModel, &LexorinViewModel::translationStateChanged);
}

void CaptureFacet::setTranslationRoute(TranslationRoute route)
{
    assignAndAnnounce(m_translationRoute, route, m_viewModel, &LexorinViewModel::translationRouteChanged);
}

void CaptureFacet::setCaptureExamples(const QStringList& examples)
{
    assignAndAnnounce(m_captureExamples, examples, m_viewModel, &LexorinViewModel::captureExamplesChanged);
}

void CaptureFacet::setCaptureExampleGenerationState(const ExampleGenerationState& state)
{
    assignAndAnnounce(m_captureExampleGenerationState, state, m_viewModel,
                      &LexorinViewModel::captureExampleGenerationStateChanged);
}

// All three conditions must hold. An answer for "cat" is dropped once the field reads "cats", once
// the run was stopped, or once the view model is gone.
bool CaptureFacet::stillCurrent(const QPointer<LexorinViewModel>& self, const QString& text,
                                const std::stop_token& stop)
{
    return !stop.stop_requested() && self && self->m_capture.trimmedEnglish() == text;
}

// ---- Translation ----------------------------------------------------------------------------

bool CaptureFacet::answerFromDeck(const QString& trimmedText)
{
    // A known card answers with its stored Russian and the cached state, and no translator is
    // asked.
    const std::optional<Card> card = m_viewModel.knownCard(trimmedText);
    if (!card) {
        return false;
    }
    setRussian(card->russian);
    setTranslationRoute(TranslationRoute::automatic);
    setTranslationState(TranslationState::of(TranslationState::Kind::cached));
    return true;
}

void CaptureFacet::resetCaptureExamples()
{
    // Cancelled before clearing, so a late generator answer cannot refill the list that was just
    // emptied.
    m_captureExampleTask.cancel();
    setCaptureExamples({});
    setCaptureExampleGenerationState(ExampleGenerationState::of(ExampleGenerationState::Kind::idle));
}

void CaptureFacet::startTranslation(const QString& text, TranslationRoute route,
                                    std::chrono::milliseconds delay)
{
    // The state is set to loading before the coroutine starts. The task runs at once and may set a
    // state of its own before this call returns.
    const std::stop_token stop = m_translationTask.restart();
    setTranslationRoute(route);
    setTranslationState(TranslationState::of(TranslationState::Kind::loading));
    runTranslation(&m_viewModel, m_viewModel.m_services, text, route, delay, stop);
}

// Order matters here: pending work is stopped and the old Russian, examples and toast are cleared
// before the new text is looked at. Empty text only resets the state to idle.
void CaptureFacet::englishChanged()
{
    m_translationTask.cancel();
    resetCaptureExamples();
    setRussian({});
    m_viewModel.setToast(std::nullopt);
    const QString text = trimmedEnglish();
    if (text.isEmpty()) {
        setTranslationState(TranslationState::of(TranslationState::Kind::idle));
        return;
    }
    if (answerFromDeck(text)) {
        return;
    }
    // Only typing is debounced; a keystroke arriving within typingDebounce stops this run before
    // any service is asked.
    startTranslation(text, TranslationRoute::automatic, LexorinViewModel::typingDebounce);
}

void CaptureFacet::captureSelection(const QString& text)
{
    const std::optional<QString> normalized = QuickCaptureText::normalized(text);
    // Text that normalizes to nothing leaves the form exactly as it was.
    if (!normalized) {
        return;
    }
    m_translationTask.cancel();
    resetCaptureExamples();
    setEnglish(*normalized);
    setRussian({});
    m_viewModel.setToast(std::nullopt);
    if (answerFromDeck(*normalized)) {
        return;
    }
    // A selection is translated with no delay.
    startTranslation(*normalized, TranslationRoute::automatic, std::chrono::milliseconds::zero());
}

void CaptureFacet::translateNow()
{
    translateFieldAtOnce(TranslationRoute::automatic);
}

void CaptureFacet::translateWithAI()
{
    translateFieldAtOnce(TranslationRoute::ai);
}

void CaptureFacet::translateFieldAtOnce(TranslationRoute route)
{
    m_translationTask.cancel();
    const QString text = trimmedEnglish();
    // An empty field reports the store's missing-English message instead of asking a translator.
    if (text.isEmpty()) {
        setTranslationState(
            TranslationState::failed(CardStoreError::descriptionFor(CardStoreError::Kind::missingEnglish)));
        return;
    }
    startTranslation(text, route, std::chrono::milliseconds::zero());
}

// Every argument is taken by value, because the coroutine outlives the calls that start it.
QCoro::Task<void> CaptureFacet::runTranslation(QPointer<LexorinViewModel> self, ViewModelServices services,
                                               QString text, TranslationRoute route,
                                               std::chrono::milliseconds delay, std::stop_token stop)
{
    if (delay > std::chrono::milliseconds::zero()) {
        co_await QCoro::sleepFor(delay);
        if (stop.stop_requested() || !self) {
            co_return; // a newer keystroke came first: no service was asked
        }
    }
    if (route == TranslationRoute::automatic) {
        QCoro::Task<void> progressive = runProgressiveTranslation(self, services, text, stop);
        co_await std::move(progressive);
        co_return;
    }
    // The router is held by a shared_ptr across the await, so it stays alive even if the view
    // model is destroyed meanwhile.
    const std::shared_ptr<TranslationRouting> router = self->m_translationRouter;
    QCoro::Task<TaskOutcome<QString>> asking =
        captureOutcome(router->translate(text, TranslationRoute::ai, stop));
    const TaskOutcome<QString> outcome = co_await std::move(asking);
    // A cancelled request changes nothing; the state stays as the code that cancelled it left it.
    if (!stillCurrent(self, text, stop) || (outcome.error && isCancellation(outcome.error))) {
        co_return;
    }
    CaptureFacet& capture = self->m_capture;
    if (outcome.value) {
        capture.setRussian(*outcome.value);
        capture.setTranslationRoute(TranslationRoute::ai);
        capture.setTranslationState(TranslationState::of(TranslationState::Kind::ready));
    } else {
        capture.setTranslationState(TranslationState::failed(failedTranslationMessage(outcome.error)));
    }
}

QCoro::Task<void> CaptureFacet::runProgressiveTranslation(QPointer<LexorinViewModel> self,
                                                          ViewModelServices services, QString text,
                                                          std::stop_token stop)
{
    // Both requests start at once; their answers are applied local first, then remote.
    // Stopping the outer task stops both at once.
    std::stop_source children;
    // children is declared first, so this callback is unregistered before children is destroyed
    // when the frame ends.
    const std::stop_callback stopChildren(stop, [&children] { children.request_stop(); });
    const std::shared_ptr<TranslationRouting> router = self->m_translationRouter;
    QCoro::Task<TaskOutcome<QString>> local =
        captureOutcome(services.localTranslator->translate(text, children.get_token()));
    QCoro::Task<TaskOutcome<QString>> remote =
        captureOutcome(router->translate(text, TranslationRoute::automatic, children.get_token()));

    // The local answer is awaited first while the remote request keeps running, so a fast local
    // result appears without waiting for the remote one.
    const TaskOutcome<QString> localOutcome = co_await std::move(local);
    if (!stillCurrent(self, text, stop)) {
        children.request_stop();
        co_await std::move(remote); // ends promptly once stopped; it must not outlive its services
        co_return;
    }
    // An answer the validator rejects is not shown, and the state stays loading until the remote
    // outcome arrives.
    if (localOutcome.value && RussianTranslationValidator::isValid(*localOutcome.value)) {
        CaptureFacet& capture = self->m_capture;
        capture.setRussian(*localOutcome.value);
        capture.setTranslationRoute(TranslationRoute::automatic);
        capture.setTranslationState(TranslationState::of(TranslationState::Kind::localPreview));
    }

    const TaskOutcome<QString> remoteOutcome = co_await std::move(remote);
    if (!stillCurrent(self, text, stop)) {
        co_return;
    }
    CaptureFacet& capture = self->m_capture;
    // Worked cases: if remote succeeds, its text replaces any preview and the state becomes ready.
    // If remote fails after a valid local preview, the local text stays and the state becomes
    // localOnly with the reason. If both fail, the state becomes failed with both errors combined.
    // If remote was cancelled and no preview was shown, nothing changes.
    if (remoteOutcome.value) {
        capture.setRussian(*remoteOutcome.value);
        capture.setTranslationRoute(TranslationRoute::automatic);
        capture.setTranslationState(TranslationState::of(TranslationState::Kind::ready));
    } else if (capture.m_translationState.kind == TranslationState::Kind::localPreview) {
        // The message says why nothing refined the local answer when DeepL was never asked.
        capture.setTranslationState(
            {TranslationState::Kind::localOnly, TaskErrors::refinementMissingReason(remoteOutcome.error)});
    } else if (!isCancellation(remoteOutcome.error)) {
        capture.setTranslationState(TranslationState::failed(
            TaskErrors::failedAutomaticTranslationMessage(localOutcome.error, remoteOutcome.error)));
    }
}

void CaptureFacet::updateRussianManually(const QString& text)
{
    // Cancelled first, so no translation still in flight can overwrite what the learner typed.
    m_translationTask.cancel();
    setRussian(text);
    // The text is the learner's own, whichever translator filled the field before.
    setTranslationRoute(TranslationRoute::automatic);
    setTranslationState({TranslationState::Kind::ready, QStringLiteral("Готово — ваш перевод")});
}

// ---- Saving and examples ---------------------------------------------------------------------

bool CaptureFacet::saveCapturedCard()
{
    // The placeholder is overwritten by upsert, and the catch returns before it could be used.
    // Only LexorinError is caught here.
    SaveOutcome outcome = SaveOutcome::created(Card());
    try {
        // The raw field values are saved, not the trimmed English, and the timestamp is the
        // current UTC time.
        outcome = m_viewModel.m_services.store->upsert(m_english, m_russian, QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        m_viewModel.setToast(error.description());
        // On failure the form is kept as it was, so the learner can correct it and save again.
        return false;
    }
    m_translationTask.cancel();
    m_viewModel.setToast(outcome.kind() == SaveOutcome::Kind::created ? QStringLiteral("Сохранено в колоду")
                                                                      : QStringLiteral("Карточка обновлена"));
    setEnglish({});
    setRussian({});
    setTranslationState(TranslationState::of(TranslationState::Kind::idle));
    resetCaptureExamples();
    // The form is cleared before the reload.
    m_viewModel.reload();
    return true;
}

void CaptureFacet::generateCaptureExamples()
{
    // The token is taken before the empty and cached checks, so it exists on every path.
    const std::stop_token stop = m_captureExampleTask.restart();
    const QString text = trimmedEnglish();
    if (text.isEmpty()) {
        setCaptureExamples({});
        setCaptureExampleGenerationState(
            ExampleGenerationState::failed(QStringLiteral("Сначала выделите слово или фразу")));
        return;
    }
    // Cached sentences are shown at once as ready, without asking the generator.
    if (const std::optional<SourcedExamples> cached = m_viewModel.cachedExamples(text)) {
        setCaptureExamples(cached->sentences);
        setCaptureExampleGenerationState(ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
        return;
    }
    setCaptureExamples({});
    setCaptureExampleGenerationState(ExampleGenerationState::of(ExampleGenerationState::Kind::loading));
    runCaptureExamples(&m_viewModel, m_viewModel.m_services.exampleGenerator, text, stop);
}

QCoro::Task<void> CaptureFacet::runCaptureExamples(QPointer<LexorinViewModel> self,
                                                   std::shared_ptr<ExampleSentenceGenerating> generator,
                                                   QString text, std::stop_token stop)
{
    QCoro::Task<TaskOutcome<QStringList>> asking = captureOutcome(generator->generateExamples(text, stop));
    const TaskOutcome<QStringList> outcome = co_await std::move(asking);
    if (!stillCurrent(self, text, stop) || (outcome.error && isCancellation(outcome.error))) {
        co_return;
    }
    CaptureFacet& capture = self->m_capture;
    if (outcome.value) {
        // Only successful results are cached; a failure leaves the cache as it was and shows the
        // error's description.
        self->cacheExamples(text, *outcome.value);
        capture.setCaptureExamples(*outcome.value);
        capture.setCaptureExampleGenerationState(
            ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
    } else {
        capture.setCaptureExamples({});
        capture.setCaptureExampleGenerationState(
            ExampleGenerationState::failed(TaskErrors::descriptionOf(outcome.error)));
    }
}
