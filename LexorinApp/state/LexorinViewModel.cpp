#include "LexorinViewModel.h"

#include "common/CalendarDay.h"
#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "common/TaskOutcome.h"
#include "common/TextFolding.h"
#include "learning/ActivityAnalytics.h"
#include "store/CardStoreError.h"
#include "translation/QuickCaptureText.h"
#include "translation/RussianTranslationValidator.h"
#include "translation/TranslationRouter.h"

#include <QCoroTimer>

namespace {

// What the learner reads when a translation fails: the cause, then what to do.
QString failedTranslationMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LexorinError& failure) {
        return failure.description() + QStringLiteral(". Введите перевод вручную.");
    } catch (...) {
        return QStringLiteral("Перевод не удался. Введите перевод вручную.");
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString descriptionOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LexorinError& failure) {
        return failure.description();
    } catch (const std::exception& failure) {
        return QString::fromLocal8Bit(failure.what());
    }
}

DashboardSnapshot dashboardOf(const QList<ActivityEvent>& events, qint64 cardCount)
{
    return ActivityAnalytics::snapshot(events, cardCount, LexorinViewModel::dashboardDays,
                                       QDateTime::currentDateTimeUtc(), CalendarDay::currentTimeZone());
}

} // namespace

LexorinViewModel::LexorinViewModel(Services services, LexorinSettings settings, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_translationRouter(
          std::make_shared<TranslationRouter>(m_services.translator, m_services.aiTranslator)),
      m_settings(std::move(settings)), m_dashboard(dashboardOf({}, 0)),
      m_customDeckTopics(m_settings.customDeckTopics())
{
    reload();
}

LexorinViewModel::~LexorinViewModel() = default;

QString LexorinViewModel::foldedKey(const QString& text)
{
    return TextFolding::fold(text.trimmed());
}

// ---- State changes ---------------------------------------------------------------

void LexorinViewModel::setEnglish(const QString& english)
{
    if (m_english != english) {
        m_english = english;
        emit englishUpdated();
    }
}

void LexorinViewModel::setRussian(const QString& russian)
{
    if (m_russian != russian) {
        m_russian = russian;
        emit russianChanged();
    }
}

void LexorinViewModel::setTranslationState(const TranslationState& state)
{
    if (!(m_translationState == state)) {
        m_translationState = state;
        emit translationStateChanged();
    }
}

void LexorinViewModel::setTranslationRoute(TranslationRoute route)
{
    if (m_translationRoute != route) {
        m_translationRoute = route;
        emit translationRouteChanged();
    }
}

void LexorinViewModel::setToast(const std::optional<QString>& toast)
{
    if (m_toast != toast) {
        m_toast = toast;
        emit toastChanged();
    }
}

void LexorinViewModel::setCaptureExamples(const QStringList& examples)
{
    if (m_captureExamples != examples) {
        m_captureExamples = examples;
        emit captureExamplesChanged();
    }
}

void LexorinViewModel::setCaptureExampleGenerationState(const ExampleGenerationState& state)
{
    if (!(m_captureExampleGenerationState == state)) {
        m_captureExampleGenerationState = state;
        emit captureExampleGenerationStateChanged();
    }
}

void LexorinViewModel::setSyncState(SyncState state)
{
    if (m_syncState != state) {
        m_syncState = state;
        emit syncStateChanged();
    }
}

bool LexorinViewModel::stillCurrent(const QPointer<LexorinViewModel>& self, const QString& text,
                                    const std::stop_token& stop)
{
    return !stop.stop_requested() && self && self->trimmedEnglish() == text;
}

// ---- Reload and upload -------------------------------------------------------------

void LexorinViewModel::reload()
{
    try {
        QList<Card> cards = m_services.store->allCards();
        QList<ActivityEvent> events = m_services.store->activityEvents();
        m_cards = cards;
        m_dashboard = dashboardOf(events, cards.size());
        emit cardsChanged();
        emit dashboardChanged();
        scheduleBackendSync(std::move(cards), std::move(events));
    } catch (const LexorinError& error) {
        m_cards.clear();
        m_dashboard = dashboardOf({}, 0);
        emit cardsChanged();
        emit dashboardChanged();
        setToast(error.description());
    }
}

void LexorinViewModel::scheduleBackendSync(QList<Card> cards, QList<ActivityEvent> activity)
{
    const std::stop_token stop = m_syncTask.restart();
    setSyncState(SyncState::syncing);
    runUpload(this, m_services.backendSync, std::move(cards), std::move(activity), stop);
}

QCoro::Task<void> LexorinViewModel::runUpload(QPointer<LexorinViewModel> self,
                                              std::shared_ptr<BackendSyncing> backendSync, QList<Card> cards,
                                              QList<ActivityEvent> activity, std::stop_token stop)
{
    co_await QCoro::sleepFor(syncDebounce);
    if (stop.stop_requested() || !self) {
        co_return;
    }
    QCoro::Task<TaskOutcome<bool>> upload = captureOutcome(backendSync->sync(cards, activity, stop));
    const TaskOutcome<bool> outcome = co_await std::move(upload);
    if (stop.stop_requested() || !self || (outcome.error && isCancellation(outcome.error))) {
        co_return; // a successor owns the state now
    }
    self->setSyncState(outcome.error ? SyncState::unavailable : SyncState::synced);
}

// ---- Capture and translation ---------------------------------------------------------

std::optional<Card> LexorinViewModel::knownCard(const QString& trimmedText) const
{
    const QString key = foldedKey(trimmedText);
    for (const Card& card : m_cards) {
        if (foldedKey(card.english) == key && RussianTranslationValidator::isValid(card.russian)) {
            return card;
        }
    }
    return std::nullopt;
}

void LexorinViewModel::resetCaptureExamples()
{
    m_captureExampleTask.cancel();
    setCaptureExamples({});
    setCaptureExampleGenerationState(ExampleGenerationState::of(ExampleGenerationState::Kind::idle));
}

void LexorinViewModel::startTranslation(const QString& text, TranslationRoute route,
                                        std::chrono::milliseconds delay)
{
    const std::stop_token stop = m_translationTask.restart();
    setTranslationRoute(route);
    setTranslationState(TranslationState::of(TranslationState::Kind::loading));
    runTranslation(this, m_services, text, route, delay, stop);
}

void LexorinViewModel::englishChanged()
{
    m_translationTask.cancel();
    resetCaptureExamples();
    setRussian({});
    setToast(std::nullopt);
    const QString text = trimmedEnglish();
    if (text.isEmpty()) {
        setTranslationState(TranslationState::of(TranslationState::Kind::idle));
        return;
    }
    if (const std::optional<Card> card = knownCard(text)) {
        setRussian(card->russian);
        setTranslationRoute(TranslationRoute::automatic);
        setTranslationState(TranslationState::of(TranslationState::Kind::cached));
        return;
    }
    startTranslation(text, TranslationRoute::automatic, typingDebounce);
}

void LexorinViewModel::captureSelection(const QString& text)
{
    const std::optional<QString> normalized = QuickCaptureText::normalized(text);
    if (!normalized) {
        return;
    }
    m_translationTask.cancel();
    resetCaptureExamples();
    setEnglish(*normalized);
    setRussian({});
    setToast(std::nullopt);
    if (const std::optional<Card> card = knownCard(*normalized)) {
        setRussian(card->russian);
        setTranslationRoute(TranslationRoute::automatic);
        setTranslationState(TranslationState::of(TranslationState::Kind::cached));
        return;
    }
    startTranslation(*normalized, TranslationRoute::automatic, std::chrono::milliseconds::zero());
}

void LexorinViewModel::translateNow()
{
    m_translationTask.cancel();
    const QString text = trimmedEnglish();
    if (text.isEmpty()) {
        setTranslationState(
            TranslationState::failed(CardStoreError::descriptionFor(CardStoreError::Kind::missingEnglish)));
        return;
    }
    startTranslation(text, TranslationRoute::automatic, std::chrono::milliseconds::zero());
}

void LexorinViewModel::translateWithAI()
{
    m_translationTask.cancel();
    const QString text = trimmedEnglish();
    if (text.isEmpty()) {
        setTranslationState(
            TranslationState::failed(CardStoreError::descriptionFor(CardStoreError::Kind::missingEnglish)));
        return;
    }
    startTranslation(text, TranslationRoute::ai, std::chrono::milliseconds::zero());
}

QCoro::Task<void> LexorinViewModel::runTranslation(QPointer<LexorinViewModel> self, Services services,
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
    const std::shared_ptr<TranslationRouting> router = self->m_translationRouter;
    QCoro::Task<TaskOutcome<QString>> asking =
        captureOutcome(router->translate(text, TranslationRoute::ai, stop));
    const TaskOutcome<QString> outcome = co_await std::move(asking);
    if (!stillCurrent(self, text, stop) || (outcome.error && isCancellation(outcome.error))) {
        co_return;
    }
    if (outcome.value) {
        self->setRussian(*outcome.value);
        self->setTranslationRoute(TranslationRoute::ai);
        self->setTranslationState(TranslationState::of(TranslationState::Kind::ready));
    } else {
        self->setTranslationState(TranslationState::failed(failedTranslationMessage(outcome.error)));
    }
}

QCoro::Task<void> LexorinViewModel::runProgressiveTranslation(QPointer<LexorinViewModel> self,
                                                              Services services, QString text,
                                                              std::stop_token stop)
{
    // Both requests start at once; their answers are applied local first, then remote.
    // Stopping the outer task stops both at once.
    std::stop_source children;
    const std::stop_callback stopChildren(stop, [&children] { children.request_stop(); });
    const std::shared_ptr<TranslationRouting> router = self->m_translationRouter;
    QCoro::Task<TaskOutcome<QString>> local =
        captureOutcome(services.localTranslator->translate(text, children.get_token()));
    QCoro::Task<TaskOutcome<QString>> remote =
        captureOutcome(router->translate(text, TranslationRoute::automatic, children.get_token()));

    const TaskOutcome<QString> localOutcome = co_await std::move(local);
    if (!stillCurrent(self, text, stop)) {
        children.request_stop();
        co_await std::move(remote); // ends promptly once stopped; it must not outlive its services
        co_return;
    }
    if (localOutcome.value && RussianTranslationValidator::isValid(*localOutcome.value)) {
        self->setRussian(*localOutcome.value);
        self->setTranslationRoute(TranslationRoute::automatic);
        self->setTranslationState(TranslationState::of(TranslationState::Kind::localPreview));
    }

    const TaskOutcome<QString> remoteOutcome = co_await std::move(remote);
    if (!stillCurrent(self, text, stop)) {
        co_return;
    }
    if (remoteOutcome.value) {
        self->setRussian(*remoteOutcome.value);
        self->setTranslationRoute(TranslationRoute::automatic);
        self->setTranslationState(TranslationState::of(TranslationState::Kind::ready));
    } else if (self->m_translationState.kind == TranslationState::Kind::localPreview) {
        self->setTranslationState(TranslationState::of(TranslationState::Kind::localOnly));
    } else if (!isCancellation(remoteOutcome.error)) {
        self->setTranslationState(TranslationState::failed(failedTranslationMessage(remoteOutcome.error)));
    }
}

void LexorinViewModel::updateRussianManually(const QString& text)
{
    m_translationTask.cancel();
    setRussian(text);
    setTranslationState(TranslationState::of(TranslationState::Kind::ready));
}

bool LexorinViewModel::saveCapturedCard()
{
    SaveOutcome outcome = SaveOutcome::created(Card());
    try {
        outcome = m_services.store->upsert(m_english, m_russian, QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        setToast(error.description());
        return false;
    }
    m_translationTask.cancel();
    setToast(outcome.kind() == SaveOutcome::Kind::created ? QStringLiteral("Сохранено в колоду")
                                                          : QStringLiteral("Карточка обновлена"));
    setEnglish({});
    setRussian({});
    setTranslationState(TranslationState::of(TranslationState::Kind::idle));
    resetCaptureExamples();
    reload();
    return true;
}

void LexorinViewModel::generateCaptureExamples()
{
    const std::stop_token stop = m_captureExampleTask.restart();
    const QString text = trimmedEnglish();
    if (text.isEmpty()) {
        setCaptureExamples({});
        setCaptureExampleGenerationState(
            ExampleGenerationState::failed(QStringLiteral("Сначала выделите слово или фразу")));
        return;
    }
    const auto cached = m_exampleCache.constFind(foldedKey(text));
    if (cached != m_exampleCache.cend()) {
        setCaptureExamples(*cached);
        setCaptureExampleGenerationState(ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
        return;
    }
    setCaptureExamples({});
    setCaptureExampleGenerationState(ExampleGenerationState::of(ExampleGenerationState::Kind::loading));
    runCaptureExamples(this, m_services.exampleGenerator, text, stop);
}

QCoro::Task<void> LexorinViewModel::runCaptureExamples(QPointer<LexorinViewModel> self,
                                                       std::shared_ptr<ExampleSentenceGenerating> generator,
                                                       QString text, std::stop_token stop)
{
    QCoro::Task<TaskOutcome<QStringList>> asking = captureOutcome(generator->generateExamples(text, stop));
    const TaskOutcome<QStringList> outcome = co_await std::move(asking);
    if (!stillCurrent(self, text, stop) || (outcome.error && isCancellation(outcome.error))) {
        co_return;
    }
    if (outcome.value) {
        self->m_exampleCache.insert(foldedKey(text), *outcome.value);
        self->setCaptureExamples(*outcome.value);
        self->setCaptureExampleGenerationState(
            ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
    } else {
        self->setCaptureExamples({});
        self->setCaptureExampleGenerationState(ExampleGenerationState::failed(descriptionOf(outcome.error)));
    }
}

void LexorinViewModel::selectMode(Mode mode)
{
    if (m_mode != mode) {
        m_mode = mode;
        emit modeChanged();
    }
}
