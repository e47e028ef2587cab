#include "LexorinViewModel.h"

#include "codex/RecommendedDeckCatalog.h"
#include "common/CalendarDay.h"
#include "common/CancellationError.h"
#include "common/LexorinError.h"
#include "common/TaskOutcome.h"
#include "common/TextFolding.h"
#include "learning/ActiveVocabularyEvaluator.h"
#include "learning/ActivityAnalytics.h"
#include "learning/AnkiExporter.h"
#include "learning/ReviewScheduler.h"

#include "store/CardStoreError.h"
#include "translation/QuickCaptureText.h"
#include "translation/RussianTranslationValidator.h"
#include "translation/TranslationRouter.h"
#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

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

LexorinViewModel::LexorinViewModel(Services services, LexorinSettings settings,
                                   std::chrono::milliseconds undoWindow, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_translationRouter(
          std::make_shared<TranslationRouter>(m_services.translator, m_services.aiTranslator)),
      m_settings(std::move(settings)), m_dashboard(dashboardOf({}, 0)),
      m_customDeckTopics(m_settings.customDeckTopics()), m_undoWindow(undoWindow)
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
    assign(m_english, english, &LexorinViewModel::englishUpdated);
}

void LexorinViewModel::setRussian(const QString& russian)
{
    assign(m_russian, russian, &LexorinViewModel::russianChanged);
}

void LexorinViewModel::setTranslationState(const TranslationState& state)
{
    assign(m_translationState, state, &LexorinViewModel::translationStateChanged);
}

void LexorinViewModel::setTranslationRoute(TranslationRoute route)
{
    assign(m_translationRoute, route, &LexorinViewModel::translationRouteChanged);
}

void LexorinViewModel::setToast(const std::optional<QString>& toast)
{
    assign(m_toast, toast, &LexorinViewModel::toastChanged);
}

void LexorinViewModel::setCaptureExamples(const QStringList& examples)
{
    assign(m_captureExamples, examples, &LexorinViewModel::captureExamplesChanged);
}

void LexorinViewModel::setCaptureExampleGenerationState(const ExampleGenerationState& state)
{
    assign(m_captureExampleGenerationState, state, &LexorinViewModel::captureExampleGenerationStateChanged);
}

void LexorinViewModel::setSyncState(SyncState state)
{
    assign(m_syncState, state, &LexorinViewModel::syncStateChanged);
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
        emit dueCardsChanged();
        emit dashboardChanged();
        scheduleBackendSync(std::move(cards), std::move(events));
    } catch (const LexorinError& error) {
        m_cards.clear();
        m_dashboard = dashboardOf({}, 0);
        emit cardsChanged();
        emit dueCardsChanged();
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
    m_recommendedDeckTask.cancel(); // a deck still being generated is abandoned...
    if (m_recommendedDeckGenerationState.kind == RecommendedDeckGenerationState::Kind::loading) {
        // ...and its topic is free to be generated again.
        m_recommendedDeckGenerationState = RecommendedDeckGenerationState::idle();
        emit recommendedDecksChanged();
    }
    if (m_activeReviewDeckID) {
        // A review of one deck ends with the tab: the due cards are all of them again.
        m_activeReviewDeckID.reset();
        emit dueCardsChanged();
    }
    assign(m_mode, mode, &LexorinViewModel::modeChanged);
}

// ---- Review ----------------------------------------------------------------------------

void LexorinViewModel::setReviewShowsAnswer(bool shows)
{
    assign(m_reviewShowsAnswer, shows, &LexorinViewModel::reviewChanged);
}

QList<Card> LexorinViewModel::allDueCards() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Card> due;
    for (const Card& card : m_cards) {
        if (card.nextReviewAt <= now) {
            due.append(card);
        }
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const Card& a, const Card& b) { return a.nextReviewAt < b.nextReviewAt; });
    return due;
}

QList<Card> LexorinViewModel::dueCards() const
{
    QList<Card> due = allDueCards();
    if (m_activeReviewDeckID) {
        due.removeIf([this](const Card& card) { return !card.deckIDs.contains(*m_activeReviewDeckID); });
    }
    return due;
}

void LexorinViewModel::startReviewSession()
{
    m_reviewSessionTotal = int(dueCards().size());
    m_reviewSessionReviewed = 0;
    m_reviewShowsAnswer = false;
    emit reviewChanged();
    resetReviewExamples();
    setToast(std::nullopt);
}

double LexorinViewModel::reviewProgress() const
{
    return m_reviewSessionTotal < 1 ? 1.0 : double(m_reviewSessionReviewed) / double(m_reviewSessionTotal);
}

int LexorinViewModel::currentReviewPosition() const
{
    return std::min(m_reviewSessionReviewed + 1, std::max(m_reviewSessionTotal, 1));
}

std::optional<QString> LexorinViewModel::activeReviewDeckTitle() const
{
    if (!m_activeReviewDeckID) {
        return std::nullopt;
    }
    for (const QList<RecommendedDeckTopic>& topics : {RecommendedDeckCatalog::topics(), m_customDeckTopics}) {
        for (const RecommendedDeckTopic& topic : topics) {
            if (topic.id == *m_activeReviewDeckID) {
                return topic.title;
            }
        }
    }
    return std::nullopt;
}

QString LexorinViewModel::intervalPreview(ReviewRating rating) const
{
    const QList<Card> due = dueCards();
    if (due.isEmpty()) {
        return QStringLiteral("—");
    }
    return ReviewScheduler::intervalDescription(due.first(), rating, QDateTime::currentDateTimeUtc(),
                                                CalendarDay::currentTimeZone());
}

void LexorinViewModel::rate(ReviewRating rating)
{
    const QList<Card> due = dueCards();
    if (due.isEmpty()) {
        return;
    }
    resetReviewExamples();
    try {
        m_services.store->review(due.first().id, rating, QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        setToast(error.description());
        return;
    }
    ++m_reviewSessionReviewed;
    m_reviewShowsAnswer = false;
    emit reviewChanged();
    reload();
}

void LexorinViewModel::resetReviewExamples()
{
    m_exampleTask.cancel();
    setReviewExamples({}, ExampleGenerationState::of(ExampleGenerationState::Kind::idle));
}

void LexorinViewModel::setReviewExamples(const QStringList& examples, const ExampleGenerationState& state)
{
    if (m_reviewExamples != examples || !(m_exampleGenerationState == state)) {
        m_reviewExamples = examples;
        m_exampleGenerationState = state;
        emit reviewExamplesChanged();
    }
}

void LexorinViewModel::generateReviewExamples()
{
    const std::stop_token stop = m_exampleTask.restart();
    const QList<Card> due = dueCards();
    if (due.isEmpty()) {
        setReviewExamples({}, ExampleGenerationState::failed(QStringLiteral("Нет карточки для примеров")));
        return;
    }
    const Card& card = due.first();
    const auto cached = m_exampleCache.constFind(foldedKey(card.english));
    if (cached != m_exampleCache.cend()) {
        setReviewExamples(*cached, ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
        return;
    }
    setReviewExamples({}, ExampleGenerationState::of(ExampleGenerationState::Kind::loading));
    runReviewExamples(this, m_services.exampleGenerator, card, stop);
}

QCoro::Task<void> LexorinViewModel::runReviewExamples(QPointer<LexorinViewModel> self,
                                                      std::shared_ptr<ExampleSentenceGenerating> generator,
                                                      Card card, std::stop_token stop)
{
    QCoro::Task<TaskOutcome<QStringList>> asking =
        captureOutcome(generator->generateExamples(card.english, stop));
    const TaskOutcome<QStringList> outcome = co_await std::move(asking);
    // Applied only while the same card is still the one under review.
    if (stop.stop_requested() || !self || (outcome.error && isCancellation(outcome.error))) {
        co_return;
    }
    const QList<Card> due = self->dueCards();
    if (due.isEmpty() || due.first().id != card.id) {
        co_return;
    }
    if (outcome.value) {
        self->m_exampleCache.insert(foldedKey(card.english), *outcome.value);
        self->setReviewExamples(*outcome.value,
                                ExampleGenerationState::of(ExampleGenerationState::Kind::ready));
    } else {
        self->setReviewExamples({}, ExampleGenerationState::failed(descriptionOf(outcome.error)));
    }
}

QCoro::Task<QStringList> LexorinViewModel::examples(Card card)
{
    const auto cached = m_exampleCache.constFind(foldedKey(card.english));
    if (cached != m_exampleCache.cend()) {
        return [](QStringList examples) -> QCoro::Task<QStringList> {
            co_return examples;
        }(*cached);
    }
    return fetchExamples(this, m_services.exampleGenerator, card.english);
}

QCoro::Task<QStringList> LexorinViewModel::fetchExamples(QPointer<LexorinViewModel> self,
                                                         std::shared_ptr<ExampleSentenceGenerating> generator,
                                                         QString english)
{
    const QStringList examples = co_await generator->generateExamples(english, {});
    if (self) {
        self->m_exampleCache.insert(foldedKey(english), examples);
    }
    co_return examples;
}

// ---- Editing, deletion and export ------------------------------------------------------

bool LexorinViewModel::updateCardTranslation(const QUuid& id, const QString& russian)
{
    try {
        m_services.store->updateTranslation(id, russian, QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        setToast(error.description());
        return false;
    }
    reload();
    setToast(QStringLiteral("Перевод обновлён"));
    return true;
}

void LexorinViewModel::deleteCard(const QUuid& id)
{
    try {
        DeletionSnapshot snapshot = m_services.store->deleteCards({id});
        registerDeletion(std::move(snapshot), std::nullopt, QStringLiteral("Слово удалено"));
    } catch (const LexorinError& error) {
        setToast(error.description());
        return;
    }
    reload();
}

void LexorinViewModel::deleteCards(const QSet<QUuid>& ids)
{
    if (ids.isEmpty()) {
        return;
    }
    try {
        DeletionSnapshot snapshot = m_services.store->deleteCards(ids);
        const QString title = QStringLiteral("Удалено слов: %1").arg(snapshot.deletedCount());
        registerDeletion(std::move(snapshot), std::nullopt, title);
    } catch (const LexorinError& error) {
        setToast(error.description());
        return;
    }
    reload();
}

void LexorinViewModel::setDeletionUndoTitle(const std::optional<QString>& title)
{
    assign(m_deletionUndoTitle, title, &LexorinViewModel::deletionUndoChanged);
}

void LexorinViewModel::registerDeletion(DeletionSnapshot snapshot,
                                        std::optional<RecommendedDeckTopic> customTopic, QString title)
{
    const std::stop_token stop = m_deletionUndoTask.restart();
    m_pendingDeletion = PendingDeletion{std::move(snapshot), std::move(customTopic)};
    setDeletionUndoTitle(title);
    setToast(title);
    expireDeletion(this, m_undoWindow, stop);
}

QCoro::Task<void> LexorinViewModel::expireDeletion(QPointer<LexorinViewModel> self,
                                                   std::chrono::milliseconds window, std::stop_token stop)
{
    co_await QCoro::sleepFor(window);
    if (stop.stop_requested() || !self) {
        co_return;
    }
    self->m_pendingDeletion.reset();
    self->setDeletionUndoTitle(std::nullopt);
}

void LexorinViewModel::undoLastDeletion()
{
    if (!m_pendingDeletion) {
        return;
    }
    m_deletionUndoTask.cancel();
    try {
        m_services.store->restore(withoutRetypedCards(m_pendingDeletion->snapshot, m_cards));
    } catch (const LexorinError& error) {
        setToast(error.description());
        return; // still undoable until the next deletion replaces it
    }
    const std::optional<RecommendedDeckTopic> topic = m_pendingDeletion->customTopic;
    if (topic && std::none_of(m_customDeckTopics.begin(), m_customDeckTopics.end(),
                              [&topic](const RecommendedDeckTopic& kept) { return kept.id == topic->id; })) {
        setCustomDeckTopics(m_customDeckTopics + QList<RecommendedDeckTopic>{*topic});
    }
    m_pendingDeletion.reset();
    setDeletionUndoTitle(std::nullopt);
    reload();
    setToast(QStringLiteral("Удаление отменено"));
}

DeletionSnapshot LexorinViewModel::withoutRetypedCards(DeletionSnapshot snapshot, const QList<Card>& deck)
{
    QSet<QString> keptTerms;
    for (const Card& card : deck) {
        keptTerms.insert(foldedKey(card.english));
    }
    QSet<QUuid> skipped;
    snapshot.cards.removeIf([&](const Card& card) {
        if (!keptTerms.contains(foldedKey(card.english))) {
            return false;
        }
        skipped.insert(card.id);
        return true;
    });
    snapshot.activity.removeIf(
        [&skipped](const ActivityEvent& event) { return skipped.contains(event.cardID); });
    return snapshot;
}

void LexorinViewModel::exportDeck()
{
    const std::optional<QString> location = m_chooseExportLocation ? m_chooseExportLocation() : std::nullopt;
    if (!location || location->isEmpty()) {
        return; // cancelled: nothing written, nothing said
    }
    try {
        AnkiExporter::write(m_cards, *location);
        setToast(QStringLiteral("Экспортировано %1 карточек").arg(m_cards.size()));
    } catch (const FileSystemError& error) {
        setToast(QStringLiteral("Не удалось экспортировать: ") + error.systemReason());
    }
}

// ---- Topic decks ----------------------------------------------------------------------

namespace {

bool isBuiltInTopic(const QString& id)
{
    const QList<RecommendedDeckTopic>& topics = RecommendedDeckCatalog::topics();
    return std::any_of(topics.begin(), topics.end(),
                       [&id](const RecommendedDeckTopic& topic) { return topic.id == id; });
}

} // namespace

void LexorinViewModel::setCustomDeckTopics(QList<RecommendedDeckTopic> topics)
{
    m_customDeckTopics = std::move(topics);
    m_settings.setCustomDeckTopics(m_customDeckTopics);
    emit recommendedDecksChanged();
}

QList<RecommendedDeckTopic> LexorinViewModel::allDeckTopics() const
{
    QList<RecommendedDeckTopic> topics = RecommendedDeckCatalog::topics();
    for (const RecommendedDeckTopic& topic : m_customDeckTopics) {
        if (!isBuiltInTopic(topic.id)) {
            topics.append(topic);
        }
    }
    return topics;
}

void LexorinViewModel::buildRecommendedDeck(const RecommendedDeckTopic& topic, qint64 wordCount)
{
    const std::stop_token stop = m_recommendedDeckTask.restart();
    m_recommendedDeckGenerationState = RecommendedDeckGenerationState::loading(topic.id);
    emit recommendedDecksChanged();
    setToast(std::nullopt);
    runDeckGeneration(this, m_services.recommendedDeckGenerator, topic, std::clamp<qint64>(wordCount, 1, 100),
                      stop);
}

QCoro::Task<void> LexorinViewModel::runDeckGeneration(QPointer<LexorinViewModel> self,
                                                      std::shared_ptr<RecommendedDeckGenerating> generator,
                                                      RecommendedDeckTopic topic, qint64 wordCount,
                                                      std::stop_token stop)
{
    QCoro::Task<TaskOutcome<QList<RecommendedVocabularyEntry>>> asking =
        captureOutcome(generator->generateDeck(topic, wordCount, stop));
    const TaskOutcome<QList<RecommendedVocabularyEntry>> outcome = co_await std::move(asking);
    if (stop.stop_requested() || !self || (outcome.error && isCancellation(outcome.error))) {
        co_return;
    }
    if (!outcome.value) {
        // The pending deck of an earlier generation stays as it was.
        self->m_recommendedDeckGenerationState =
            RecommendedDeckGenerationState::failed(topic.id, descriptionOf(outcome.error));
        emit self->recommendedDecksChanged();
        co_return;
    }
    self->m_pendingRecommendedTopic = topic;
    self->m_pendingRecommendedEntries = *outcome.value;
    self->m_recommendedDeckGenerationState = RecommendedDeckGenerationState::ready(topic.id);
    emit self->recommendedDecksChanged();
    self->setToast(QStringLiteral("Проверьте %1 слов перед добавлением").arg(outcome.value->size()));
}

QString LexorinViewModel::customTopicID(const QString& title)
{
    static const QRegularExpression separators(QStringLiteral("[^a-zа-яё0-9]+"));
    QString slug = title.trimmed().toLower().replace(separators, QStringLiteral("-"));
    while (slug.startsWith(u'-')) {
        slug.remove(0, 1);
    }
    while (slug.endsWith(u'-')) {
        slug.chop(1);
    }
    if (slug.isEmpty()) {
        slug = QStringLiteral("deck");
    }
    return QStringLiteral("custom-%1-%2")
        .arg(slug, QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower());
}

void LexorinViewModel::createCustomDeck(const QString& title, const QString& focus, qint64 wordCount)
{
    const QString trimmedTitle = title.trimmed();
    const QString trimmedFocus = focus.trimmed();
    if (trimmedTitle.isEmpty() || trimmedFocus.isEmpty()) {
        setToast(QStringLiteral("Укажите название и тему колоды"));
        return;
    }
    const RecommendedDeckTopic topic{customTopicID(trimmedTitle), trimmedTitle,
                                     QStringLiteral("Персональная AI\u2011колода · %1 слов").arg(wordCount),
                                     QStringLiteral("sparkles.rectangle.stack.fill"), trimmedFocus};
    buildRecommendedDeck(topic, wordCount);
}

void LexorinViewModel::removePendingRecommendedEntry(const RecommendedVocabularyEntry& entry)
{
    m_pendingRecommendedEntries.removeAll(entry);
    emit recommendedDecksChanged();
}

void LexorinViewModel::discardPendingRecommendedDeck()
{
    m_pendingRecommendedTopic.reset();
    m_pendingRecommendedEntries.clear();
    m_recommendedDeckGenerationState = RecommendedDeckGenerationState::idle();
    emit recommendedDecksChanged();
}

void LexorinViewModel::importPendingRecommendedDeck()
{
    if (!m_pendingRecommendedTopic || m_pendingRecommendedEntries.isEmpty()) {
        setToast(QStringLiteral("Оставьте хотя бы одно слово"));
        return;
    }
    const RecommendedDeckTopic topic = *m_pendingRecommendedTopic;
    RecommendedDeckImportOutcome outcome;
    try {
        outcome = m_services.store->importRecommendedDeck(m_pendingRecommendedEntries, topic.id,
                                                          QDateTime::currentDateTimeUtc());
    } catch (const LexorinError& error) {
        setToast(error.description()); // the pending deck stays for another try
        return;
    }
    m_pendingRecommendedTopic.reset();
    m_pendingRecommendedEntries.clear();
    m_recommendedDeckGenerationState = RecommendedDeckGenerationState::ready(topic.id);
    emit recommendedDecksChanged();
    const bool known =
        std::any_of(m_customDeckTopics.begin(), m_customDeckTopics.end(),
                    [&topic](const RecommendedDeckTopic& kept) { return kept.id == topic.id; });
    if (!isBuiltInTopic(topic.id) && !known) {
        setCustomDeckTopics(m_customDeckTopics + QList<RecommendedDeckTopic>{topic});
    }
    reload();
    setToast(QStringLiteral("Колода «%1» добавлена: %2 слов").arg(topic.title).arg(outcome.total()));
}

void LexorinViewModel::startRecommendedDeckReview(const RecommendedDeckTopic& topic)
{
    const bool imported = std::any_of(m_cards.begin(), m_cards.end(),
                                      [&topic](const Card& card) { return card.deckIDs.contains(topic.id); });
    if (!imported) {
        setToast(QStringLiteral("Сначала соберите эту колоду"));
        return;
    }
    m_activeReviewDeckID = topic.id;
    emit dueCardsChanged();
    if (m_mode != Mode::review) {
        m_mode = Mode::review;
        emit modeChanged();
    }
}

void LexorinViewModel::deleteDeck(const RecommendedDeckTopic& topic)
{
    DeletionSnapshot snapshot;
    try {
        snapshot = m_services.store->deleteDeck(topic.id);
    } catch (const LexorinError& error) {
        setToast(error.description());
        return;
    }
    std::optional<RecommendedDeckTopic> customTopic;
    const auto kept =
        std::find_if(m_customDeckTopics.begin(), m_customDeckTopics.end(),
                     [&topic](const RecommendedDeckTopic& custom) { return custom.id == topic.id; });
    if (kept != m_customDeckTopics.end()) {
        customTopic = *kept;
        QList<RecommendedDeckTopic> remaining = m_customDeckTopics;
        remaining.removeIf([&topic](const RecommendedDeckTopic& custom) { return custom.id == topic.id; });
        setCustomDeckTopics(std::move(remaining));
    }
    if (m_activeReviewDeckID == topic.id) {
        m_activeReviewDeckID.reset();
        emit dueCardsChanged();
    }
    registerDeletion(std::move(snapshot), std::move(customTopic),
                     QStringLiteral("Колода «%1» удалена").arg(topic.title));
    reload();
}

// ---- Productive practice -------------------------------------------------------------

int LexorinViewModel::countInStage(ActiveVocabularyStage stage) const
{
    return int(std::count_if(m_cards.begin(), m_cards.end(), [stage](const Card& card) {
        return ActiveVocabularyEvaluator::stage(card) == stage;
    }));
}

int LexorinViewModel::passiveVocabularyCount() const
{
    return countInStage(ActiveVocabularyStage::passive);
}

int LexorinViewModel::buildingVocabularyCount() const
{
    return countInStage(ActiveVocabularyStage::building);
}

int LexorinViewModel::activeVocabularyCount() const
{
    return countInStage(ActiveVocabularyStage::active);
}

double LexorinViewModel::activeVocabularyProgress() const
{
    if (m_cards.isEmpty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const Card& card : m_cards) {
        sum += ActiveVocabularyEvaluator::progress(card);
    }
    return sum / double(m_cards.size());
}

QList<Card> LexorinViewModel::inPracticeOrder(QList<Card> cards) const
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto lastPractice = [](const Card& card) {
        return card.lastProductiveAt ? card.lastProductiveAt->toMSecsSinceEpoch()
                                     : std::numeric_limits<qint64>::min();
    };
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
        return collator.compare(a.english, b.english) < 0;
    });
    return cards;
}

QList<Card> LexorinViewModel::advancedProductivePracticeCards() const
{
    QList<Card> advanced = m_cards;
    advanced.removeIf([](const Card& card) { return card.productiveCorrect < 1; });
    return inPracticeOrder(std::move(advanced));
}

std::optional<Card> LexorinViewModel::nextProductiveCard(bool advancedOnly,
                                                         const std::optional<QUuid>& excluding) const
{
    const QList<Card> candidates =
        advancedOnly ? advancedProductivePracticeCards() : inPracticeOrder(m_cards);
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

std::optional<Card> LexorinViewModel::cardWithID(const QUuid& id) const
{
    const auto found =
        std::find_if(m_cards.begin(), m_cards.end(), [&id](const Card& card) { return card.id == id; });
    if (found == m_cards.end()) {
        return std::nullopt;
    }
    return *found;
}

std::optional<bool> LexorinViewModel::submitVoiceRecall(const QUuid& cardID, const QString& transcript,
                                                        bool expectsRussian, qint64 elapsedMilliseconds,
                                                        const QDateTime& now)
{
    const std::optional<Card> card = cardWithID(cardID);
    if (!card) {
        setToast(CardStoreError::descriptionFor(CardStoreError::Kind::cardNotFound));
        return std::nullopt;
    }
    const QString& expected = expectsRussian ? card->russian : card->english;
    const bool correct = ActiveVocabularyEvaluator::isCorrect(transcript, expected) ||
                         ActiveVocabularyEvaluator::sentenceUsesTarget(transcript, expected);
    try {
        m_services.store->recordProductiveRecall(cardID, correct, false, elapsedMilliseconds, now);
    } catch (const LexorinError& error) {
        setToast(error.description());
        return std::nullopt;
    }
    reload();
    return correct;
}

std::optional<bool> LexorinViewModel::submitContextSentence(const QUuid& cardID, const QString& sentence,
                                                            const QDateTime& now)
{
    const std::optional<Card> card = cardWithID(cardID);
    if (!card) {
        setToast(CardStoreError::descriptionFor(CardStoreError::Kind::cardNotFound));
        return std::nullopt;
    }
    if (!ActiveVocabularyEvaluator::sentenceUsesTarget(sentence, card->english)) {
        return false;
    }
    try {
        m_services.store->recordContextUse(cardID, now);
    } catch (const LexorinError& error) {
        setToast(error.description());
        return std::nullopt;
    }
    reload();
    return true;
}

// ---- The QML face ------------------------------------------------------------------------

namespace {

QVariant instantOrNull(const std::optional<QDateTime>& instant)
{
    return instant ? QVariant(*instant) : QVariant();
}

QVariantList cardsForDisplayOf(const QList<Card>& cards)
{
    QVariantList list;
    list.reserve(cards.size());
    for (const Card& card : cards) {
        list.append(LexorinViewModel::cardForDisplay(card));
    }
    return list;
}

QVariantList topicsForDisplayOf(const QList<RecommendedDeckTopic>& topics)
{
    QVariantList list;
    for (const RecommendedDeckTopic& topic : topics) {
        list.append(topic.toJson().toVariantMap());
    }
    return list;
}

std::optional<QUuid> uuidOf(const QString& text)
{
    const QUuid id(text);
    if (id.isNull()) {
        return std::nullopt;
    }
    return id;
}

} // namespace

QVariantMap LexorinViewModel::cardForDisplay(const Card& card)
{
    return QVariantMap{
        {QStringLiteral("id"), card.id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("english"), card.english},
        {QStringLiteral("russian"), card.russian},
        {QStringLiteral("createdAt"), card.createdAt},
        {QStringLiteral("updatedAt"), card.updatedAt},
        {QStringLiteral("nextReviewAt"), card.nextReviewAt},
        {QStringLiteral("intervalDays"), card.intervalDays},
        {QStringLiteral("repetitions"), card.repetitions},
        {QStringLiteral("easeFactor"), card.easeFactor},
        {QStringLiteral("deckIDs"), card.deckIDs},
        {QStringLiteral("productiveAttempts"), card.productiveAttempts},
        {QStringLiteral("productiveCorrect"), card.productiveCorrect},
        {QStringLiteral("contextUses"), card.contextUses},
        {QStringLiteral("productivePracticeDays"), card.productivePracticeDays},
        {QStringLiteral("lastProductiveAt"), instantOrNull(card.lastProductiveAt)},
        {QStringLiteral("bestRecallMilliseconds"),
         card.bestRecallMilliseconds ? QVariant(*card.bestRecallMilliseconds) : QVariant()},
        {QStringLiteral("stage"), int(ActiveVocabularyEvaluator::stage(card))},
        {QStringLiteral("progress"), ActiveVocabularyEvaluator::progress(card)},
    };
}

QVariantList LexorinViewModel::cardsForDisplay() const
{
    return cardsForDisplayOf(m_cards);
}

QVariantMap LexorinViewModel::dashboardForDisplay() const
{
    QVariantList days;
    for (qsizetype index = 0; index < m_dashboard.days.size(); ++index) {
        const DailyActivity& day = m_dashboard.days[index];
        // The chart marks each day with its narrow weekday name in the learner's locale.
        // Those repeat (Russian: П В С Ч П С В) and the chart merges equal categories,
        // so each day's category is its letter made unique by invisible zero-width
        // spaces, one more per day.
        const QString weekday = QLocale().dayName(day.date.date().dayOfWeek(), QLocale::NarrowFormat);
        days.append(QVariantMap{{QStringLiteral("date"), day.date},
                                {QStringLiteral("weekday"), weekday},
                                {QStringLiteral("category"), weekday + QString(index, QChar(0x200B))},
                                {QStringLiteral("saved"), day.saved},
                                {QStringLiteral("reviewed"), day.reviewed}});
    }
    return QVariantMap{{QStringLiteral("days"), days},
                       {QStringLiteral("todaySaved"), m_dashboard.todaySaved},
                       {QStringLiteral("todayReviewed"), m_dashboard.todayReviewed},
                       {QStringLiteral("totalCards"), m_dashboard.totalCards},
                       {QStringLiteral("streakDays"), m_dashboard.streakDays},
                       {QStringLiteral("streakCaption"), m_dashboard.streakCaption()}};
}

QVariantList LexorinViewModel::allDueCardsForDisplay() const
{
    return cardsForDisplayOf(allDueCards());
}

QVariantList LexorinViewModel::dueCardsForDisplay() const
{
    return cardsForDisplayOf(dueCards());
}

QVariantMap LexorinViewModel::pendingTopicForDisplay() const
{
    return m_pendingRecommendedTopic ? m_pendingRecommendedTopic->toJson().toVariantMap() : QVariantMap();
}

QVariantList LexorinViewModel::pendingEntriesForDisplay() const
{
    QVariantList list;
    for (const RecommendedVocabularyEntry& entry : m_pendingRecommendedEntries) {
        list.append(entry.toJson().toVariantMap());
    }
    return list;
}

QVariantList LexorinViewModel::customTopicsForDisplay() const
{
    return topicsForDisplayOf(m_customDeckTopics);
}

QVariantList LexorinViewModel::allTopicsForDisplay() const
{
    return topicsForDisplayOf(allDeckTopics());
}

QString LexorinViewModel::intervalPreviewForRating(int rating) const
{
    const std::optional<ReviewRating> chosen = ReviewRatings::fromRawValue(rating);
    return chosen ? intervalPreview(*chosen) : QStringLiteral("—");
}

void LexorinViewModel::rateWith(int rating)
{
    if (const std::optional<ReviewRating> chosen = ReviewRatings::fromRawValue(rating)) {
        rate(*chosen);
    }
}

bool LexorinViewModel::updateTranslationOfCard(const QString& id, const QString& russian)
{
    return updateCardTranslation(uuidOf(id).value_or(QUuid()), russian);
}

void LexorinViewModel::deleteCardWithID(const QString& id)
{
    deleteCard(uuidOf(id).value_or(QUuid()));
}

void LexorinViewModel::deleteCardsWithIDs(const QStringList& ids)
{
    QSet<QUuid> set;
    for (const QString& id : ids) {
        set.insert(uuidOf(id).value_or(QUuid()));
    }
    deleteCards(set);
}

std::optional<RecommendedDeckTopic> LexorinViewModel::topicWithID(const QString& id) const
{
    for (const RecommendedDeckTopic& topic : allDeckTopics()) {
        if (topic.id == id) {
            return topic;
        }
    }
    if (m_pendingRecommendedTopic && m_pendingRecommendedTopic->id == id) {
        return m_pendingRecommendedTopic;
    }
    return std::nullopt;
}

void LexorinViewModel::buildRecommendedDeckForTopic(const QString& topicID, int wordCount)
{
    if (const std::optional<RecommendedDeckTopic> topic = topicWithID(topicID)) {
        buildRecommendedDeck(*topic, wordCount);
    }
}

void LexorinViewModel::removePendingEntry(const QString& english, const QString& russian)
{
    removePendingRecommendedEntry({english, russian});
}

void LexorinViewModel::startReviewOfDeck(const QString& topicID)
{
    if (const std::optional<RecommendedDeckTopic> topic = topicWithID(topicID)) {
        startRecommendedDeckReview(*topic);
    }
}

void LexorinViewModel::deleteDeckWithID(const QString& topicID)
{
    if (const std::optional<RecommendedDeckTopic> topic = topicWithID(topicID)) {
        deleteDeck(*topic);
    }
}

void LexorinViewModel::selectModeIndex(int index)
{
    if (index >= 0 && index <= int(Mode::tutor)) {
        selectMode(static_cast<Mode>(index));
    }
}
