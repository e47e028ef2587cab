/*
 * Holds the cards read from the store and rebuilds from them, in one pass per change, the lookup
 * tables, stage counts, dashboard and due lists that the screens bind to. `reload` feeds
 * `applyCards`, which ends in `refreshDueCards`. That method re-arms a single-shot timer for the
 * next card to fall due, so the due list grows without any store change. The rows kept in
 * `m_cardRows` and `m_knownTerms` index `m_cards` and hold only until the next `applyCards`.
 * Background tasks reach the object through a `QPointer` and a stop token and drop their result
 * once either says it is stale. The rest adapts QML's strings and ints to the facets' typed
 * operations.
 */
#include "LexorinViewModel.h"

#include "TaskErrors.h"
#include "codex/RecommendedDeckCatalog.h"
#include "common/CalendarDay.h"
#include "common/LexorinError.h"
#include "common/TaskOutcome.h"
#include "common/TextFolding.h"
#include "learning/ActiveVocabularyEvaluator.h"
#include "learning/ActivityAnalytics.h"
#include "translation/RussianTranslationValidator.h"
#include "translation/TranslationRouter.h"

#include <QLocale>
#include <QRegularExpression>

#include <QCoroTimer>

namespace {

// The last `dashboardDays` days as of this UTC instant, split into calendar days in the current
// time zone.
DashboardSnapshot dashboardOf(const QList<ActivityEvent>& events, qint64 cardCount)
{
    return ActivityAnalytics::snapshot(events, cardCount, LexorinViewModel::dashboardDays,
                                       QDateTime::currentDateTimeUtc(), CalendarDay::currentTimeZone());
}

QVariantMap dashboardForDisplayOf(const DashboardSnapshot& dashboard)
{
    QVariantList days;
    for (qsizetype index = 0; index < dashboard.days.size(); ++index) {
        const DailyActivity& day = dashboard.days[index];
        // The chart marks each day with its narrow weekday name in the learner's locale.
        // Those repeat (Russian: П В С Ч П С В) and the chart merges equal categories,
        // so each day's category is its letter made unique by invisible zero-width
        // spaces, one more per day.
        const QString weekday = QLocale().dayName(day.date.date().dayOfWeek(), QLocale::NarrowFormat);
        // In Russian, Monday at index 0 stays "П" while Friday at index 4 becomes "П" plus four
        // U+200B, so the two categories differ.
        days.append(QVariantMap{{QStringLiteral("date"), day.date},
                                {QStringLiteral("weekday"), weekday},
                                {QStringLiteral("category"), weekday + QString(index, QChar(0x200B))},
                                {QStringLiteral("saved"), day.saved},
                                {QStringLiteral("reviewed"), day.reviewed}});
    }
    return QVariantMap{{QStringLiteral("days"), days},
                       {QStringLiteral("todaySaved"), dashboard.todaySaved},
                       {QStringLiteral("todayReviewed"), dashboard.todayReviewed},
                       {QStringLiteral("totalCards"), dashboard.totalCards},
                       {QStringLiteral("streakDays"), dashboard.streakDays},
                       {QStringLiteral("streakCaption"), dashboard.streakCaption()}};
}

// Unparsable text gives the null UUID and so nullopt. Callers below turn that back into `QUuid()`
// with `value_or`, so a bad ID travels on as the null UUID.
std::optional<QUuid> uuidOf(const QString& text)
{
    const QUuid id(text);
    if (id.isNull()) {
        return std::nullopt;
    }
    return id;
}

// No instant becomes an empty `QVariant`, so QML gets no date rather than a default one.
QVariant instantOrNull(const std::optional<QDateTime>& instant)
{
    return instant ? QVariant(*instant) : QVariant();
}

// The longest wait a timer takes (its interval is an int of milliseconds).
constexpr qint64 longestTimerWait = std::numeric_limits<int>::max();

} // namespace

// The router reads `m_services` and the decks read `m_settings` while being built. This works only
// because both fields are declared above them in the class.
LexorinViewModel::LexorinViewModel(Services services, LexorinSettings settings,
                                   std::chrono::milliseconds undoWindow, QObject* parent)
    : QObject(parent), m_services(std::move(services)),
      m_translationRouter(
          std::make_shared<TranslationRouter>(m_services.translator, m_services.aiTranslator)),
      m_settings(std::move(settings)), m_review(*this, undoWindow),
      m_decks(*this, m_settings.customDeckTopics())
{
    // One shot per due time: `refreshDueCards` re-arms it for the next card each time. Very coarse
    // precision is enough for due dates.
    m_nextDueTimer.setSingleShot(true);
    m_nextDueTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_nextDueTimer, &QTimer::timeout, this, &LexorinViewModel::refreshDueCards);
    // Sets every derived field and model to the empty state before the store is first read.
    applyCards({}, {});
    reload();
}

LexorinViewModel::~LexorinViewModel() = default;

// Trimming comes before folding, so " Run " and "run" share a key.
QString LexorinViewModel::foldedKey(const QString& text)
{
    return TextFolding::fold(text.trimmed());
}

// ---- Published state ----------------------------------------------------------------------

void LexorinViewModel::setToast(const std::optional<QString>& toast)
{
    assignAndAnnounce(m_toast, toast, *this, &LexorinViewModel::toastChanged);
}

void LexorinViewModel::setSyncState(SyncState state)
{
    assignAndAnnounce(m_syncState, state, *this, &LexorinViewModel::syncStateChanged);
}

void LexorinViewModel::setMode(Mode mode)
{
    assignAndAnnounce(m_mode, mode, *this, &LexorinViewModel::modeChanged);
}

// The deck ID and title properties notify through `dueCardsChanged`, so `refreshDueCards` also
// announces the new deck.
void LexorinViewModel::setActiveReviewDeck(const std::optional<QString>& deckID)
{
    if (deckID != m_activeReviewDeckID) {
        m_activeReviewDeckID = deckID;
        refreshDueCards();
    }
}

void LexorinViewModel::selectMode(Mode mode)
{
    m_decks.abandonGeneration();       // a deck still being generated is abandoned
    setActiveReviewDeck(std::nullopt); // a review of one deck ends with the tab
    setMode(mode);
}

void LexorinViewModel::selectModeIndex(int index)
{
    // Only 0 through `Mode::tutor` are cast; any other index from QML is ignored.
    if (index >= 0 && index <= int(Mode::tutor)) {
        selectMode(static_cast<Mode>(index));
    }
}

// ---- The cards and what is derived from them -----------------------------------------------

void LexorinViewModel::reload()
{
    // If a read throws, the screens show no cards and the error goes to the toast. No upload is
    // scheduled, since the sync call comes after both reads.
    try {
        QList<Card> cards = m_services.store->allCards();
        QList<ActivityEvent> events = m_services.store->activityEvents();
        applyCards(cards, events);
        scheduleBackendSync(std::move(cards), std::move(events));
    } catch (const LexorinError& error) {
        applyCards({}, {});
        setToast(error.description());
    }
}

// All derived state is rebuilt from scratch and set before any signal is emitted, so a handler
// never sees new cards beside old counts or models.
void LexorinViewModel::applyCards(QList<Card> cards, const QList<ActivityEvent>& events)
{
    m_cards = std::move(cards);
    m_cardRows.clear();
    m_knownTerms.clear();
    m_deckCardCounts.clear();
    m_stageCounts = {};
    double progress = 0.0;
    for (qsizetype row = 0; row < m_cards.size(); ++row) {
        const Card& card = m_cards[row];
        m_cardRows.insert(card.id, row);
        // Only cards whose translation passes the Russian check can answer `knownCard`.
        if (RussianTranslationValidator::isValid(card.russian)) {
            const QString term = foldedKey(card.english);
            if (!m_knownTerms.contains(term)) { // the newest card wins
                m_knownTerms.insert(term, row);
            }
        }
        for (const QString& deckID : card.deckIDs) {
            ++m_deckCardCounts[deckID];
        }
        // The stage value indexes the three counters read as passive, building and active.
        ++m_stageCounts[std::size_t(ActiveVocabularyEvaluator::stage(card))];
        progress += ActiveVocabularyEvaluator::progress(card);
    }
    // The mean progress per card, for example 1.0, 0.5 and 0.0 give 0.5. An empty deck gives 0
    // rather than dividing by zero.
    m_activeVocabularyProgress = m_cards.isEmpty() ? 0.0 : progress / double(m_cards.size());
    m_dashboard = dashboardOf(events, m_cards.size());
    m_dashboardForDisplay = dashboardForDisplayOf(m_dashboard);

    m_cardsModel.setRecords(m_cards);
    emit cardsChanged();
    emit dashboardChanged();
    refreshDueCards();
    m_decks.refreshTopicRows();
    emit recommendedDecksChanged();
}

void LexorinViewModel::refreshDueCards()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_allDueCards.clear();
    std::optional<QDateTime> nextDue;
    for (const Card& card : std::as_const(m_cards)) {
        // Due means at or before now. Every later card only competes for the earliest future time.
        if (card.nextReviewAt <= now) {
            m_allDueCards.append(card);
        } else if (!nextDue || card.nextReviewAt < *nextDue) {
            nextDue = card.nextReviewAt;
        }
    }
    // A stable sort keeps the order of `m_cards` among cards due at the same instant.
    std::stable_sort(m_allDueCards.begin(), m_allDueCards.end(),
                     [](const Card& a, const Card& b) { return a.nextReviewAt < b.nextReviewAt; });
    m_dueCards = m_allDueCards;
    if (m_activeReviewDeckID) {
        m_dueCards.removeIf(
            [this](const Card& card) { return !card.deckIDs.contains(*m_activeReviewDeckID); });
    }
    m_dueCardsModel.setRecords(m_dueCards);
    // A card that falls due later joins the list then, without any change to the deck.
    if (nextDue) {
        // The extra millisecond lands the timeout after the due time, so the `<=` test admits the
        // card. A card due in 30 days (2,592,000,000 ms) exceeds the int limit (2,147,483,647 ms).
        // The timer therefore fires after about 24.8 days, and this method re-arms it for the
        // remaining days.
        m_nextDueTimer.start(int(std::clamp<qint64>(now.msecsTo(*nextDue) + 1, 0, longestTimerWait)));
    } else {
        m_nextDueTimer.stop();
    }
    emit dueCardsChanged();
}

// Constant-time lookup through the row map built in `applyCards`.
std::optional<Card> LexorinViewModel::cardWithID(const QUuid& id) const
{
    const auto row = m_cardRows.constFind(id);
    if (row == m_cardRows.cend()) {
        return std::nullopt;
    }
    return m_cards[*row];
}

std::optional<Card> LexorinViewModel::knownCard(const QString& text) const
{
    // The query is folded like the keys, so case, diacritics and surrounding spaces do not matter.
    const auto row = m_knownTerms.constFind(foldedKey(text));
    if (row == m_knownTerms.cend()) {
        return std::nullopt;
    }
    return m_cards[*row];
}

QVariantMap LexorinViewModel::currentReviewCard() const
{
    // The first of the filtered list, which is the earliest due card of the active deck.
    return m_dueCards.isEmpty() ? QVariantMap() : cardForDisplay(m_dueCards.first());
}

std::optional<QString> LexorinViewModel::activeReviewDeckTitle() const
{
    if (!m_activeReviewDeckID) {
        return std::nullopt;
    }
    // An ID with no matching topic yields no title, while the ID stays set.
    if (const std::optional<RecommendedDeckTopic> topic = m_decks.topicWithID(*m_activeReviewDeckID)) {
        return topic->title;
    }
    return std::nullopt;
}

// ---- Upload ---------------------------------------------------------------------------------

void LexorinViewModel::scheduleBackendSync(QList<Card> cards, QList<ActivityEvent> activity)
{
    // Each schedule takes a new stop token from `m_syncTask`. The state reads "syncing" at once,
    // before the debounce runs out.
    const std::stop_token stop = m_syncTask.restart();
    setSyncState(SyncState::syncing);
    // The returned task is not kept; its stop token and weak pointer end it early.
    runUpload(this, m_services.backendSync, std::move(cards), std::move(activity), stop);
}

// Static, with its own copies of the service and data, so it can outlive the view model. `self` is
// checked after every suspension.
QCoro::Task<void> LexorinViewModel::runUpload(QPointer<LexorinViewModel> self,
                                              std::shared_ptr<BackendSyncing> backendSync, QList<Card> cards,
                                              QList<ActivityEvent> activity, std::stop_token stop)
{
    // A newer schedule within these 120 ms stops this one before anything is sent.
    co_await QCoro::sleepFor(syncDebounce);
    if (stop.stop_requested() || !self) {
        co_return;
    }
    QCoro::Task<TaskOutcome<bool>> upload = captureOutcome(backendSync->sync(cards, activity, stop));
    const TaskOutcome<bool> outcome = co_await std::move(upload);
    if (stop.stop_requested() || !self || (outcome.error && TaskErrors::isCancellation(outcome.error))) {
        co_return; // a successor owns the state now
    }
    // Any error other than a cancellation shows as "unavailable".
    self->setSyncState(outcome.error ? SyncState::unavailable : SyncState::synced);
}

// ---- Example sentences, shared by the capture and the review -------------------------------

std::optional<SourcedExamples> LexorinViewModel::cachedExamples(const QString& english) const
{
    const auto cached = m_exampleCache.constFind(foldedKey(english));
    if (cached == m_exampleCache.cend()) {
        return std::nullopt;
    }
    return *cached;
}

void LexorinViewModel::cacheExamples(const QString& english, const QStringList& examples)
{
    cacheExamples(english, SourcedExamples{examples, false});
}

void LexorinViewModel::cacheExamples(const QString& english, const SourcedExamples& examples)
{
    m_exampleCache.insert(foldedKey(english), examples);
}

QCoro::Task<QStringList> LexorinViewModel::examples(Card card)
{
    if (const std::optional<SourcedExamples> cached = cachedExamples(card.english)) {
        // The lambda takes the list by value, so the finished task owns its copy rather than
        // referring to the local optional.
        return [](QStringList examples) -> QCoro::Task<QStringList> {
            co_return examples;
        }(cached->sentences);
    }
    return fetchExamples(this, m_services.exampleGenerator, m_services.offlineExampleGenerator, card.english);
}

// Runs without a stop token, so a fetch completes even if the view model is gone. In that case
// nothing is cached, and errors reach the awaiter.
QCoro::Task<QStringList>
LexorinViewModel::fetchExamples(QPointer<LexorinViewModel> self,
                                std::shared_ptr<ExampleSentenceGenerating> generator,
                                std::shared_ptr<ExampleSentenceGenerating> dictionary, QString english)
{
    // Without Codex (or when it fails) the dictionary's examples, so the listening game
    // still has a sentence.
    QCoro::Task<SourcedExamples> fetching =
        ExampleSources::fetch(std::move(generator), std::move(dictionary), english, std::stop_token());
    const SourcedExamples examples = co_await std::move(fetching);
    if (self) {
        self->cacheExamples(english, examples);
    }
    co_return examples.sentences;
}

// ---- Topic identifiers ---------------------------------------------------------------------

QString LexorinViewModel::customTopicID(const QString& title)
{
    // Lower-cased Latin and Cyrillic letters and digits are kept, and each run of anything else
    // becomes one hyphen. For example, " Travel & Food! " becomes "travel-food" once the end
    // hyphens are cut. "café" becomes "caf". A title with nothing kept becomes "deck".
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
    // The first eight characters of a random UUID are hex digits, so the same title twice gives
    // two IDs.
    return QStringLiteral("custom-%1-%2")
        .arg(slug, QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower());
}

// ---- The QML face -----------------------------------------------------------------------------

QVariantMap LexorinViewModel::cardForDisplay(const Card& card)
{
    // The ID is upper-case without braces. Absent optional fields become empty variants, and the
    // stage is passed as its int.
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

QVariantMap LexorinViewModel::pendingTopicForDisplay() const
{
    const std::optional<RecommendedDeckTopic>& topic = m_decks.pendingTopic();
    // An empty map when no deck is pending, otherwise the topic's JSON fields.
    return topic ? topic->toJson().toVariantMap() : QVariantMap();
}

QString LexorinViewModel::intervalPreviewForRating(int rating) const
{
    const std::optional<ReviewRating> chosen = ReviewRatings::fromRawValue(rating);
    // An unknown raw rating gets the same dash as having no card.
    return chosen ? intervalPreview(*chosen) : QStringLiteral("—");
}

void LexorinViewModel::rateWith(int rating)
{
    // Unknown raw ratings are ignored.
    if (const std::optional<ReviewRating> chosen = ReviewRatings::fromRawValue(rating)) {
        rate(*chosen);
    }
}

bool LexorinViewModel::updateTranslationOfCard(const QString& id, const QString& russian)
{
    // An unparsable ID reaches the facet as the null UUID.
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
        // Duplicates collapse in the set, and so do all unparsable IDs, into a single null entry.
        set.insert(uuidOf(id).value_or(QUuid()));
    }
    deleteCards(set);
}

void LexorinViewModel::buildRecommendedDeckForTopic(const QString& topicID, int wordCount)
{
    // An ID matching no topic is ignored, here and in the two topic operations below.
    if (const std::optional<RecommendedDeckTopic> topic = m_decks.topicWithID(topicID)) {
        buildRecommendedDeck(*topic, wordCount);
    }
}

void LexorinViewModel::removePendingEntry(const QString& english, const QString& russian)
{
    // The entry is built from both strings, English first.
    removePendingRecommendedEntry({english, russian});
}

void LexorinViewModel::startReviewOfDeck(const QString& topicID)
{
    if (const std::optional<RecommendedDeckTopic> topic = m_decks.topicWithID(topicID)) {
        startRecommendedDeckReview(*topic);
    }
}

void LexorinViewModel::deleteDeckWithID(const QString& topicID)
{
    if (const std::optional<RecommendedDeckTopic> topic = m_decks.topicWithID(topicID)) {
        deleteDeck(*topic);
    }
}
