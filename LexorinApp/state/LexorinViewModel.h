#pragma once

#include "CaptureFacet.h"
#include "CardListModel.h"
#include "DecksFacet.h"
#include "LexorinSettings.h"
#include "ReviewFacet.h"
#include "TaskSlot.h"
#include "ViewModelServices.h"
#include "ViewModelStates.h"
#include "learning/DashboardSnapshot.h"
#include "translation/TranslationRouting.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

// The one state object behind every screen, the capture panel and the voice
// features. It owns the services and all domain state; the screens read its
// properties and models and call its operations, and never touch the store or a
// service.
//
// Its work is split by facet: `CaptureFacet` (capture and translation), `ReviewFacet`
// (review, editing, deletion with undo, export) and `DecksFacet` (topic decks and
// practice). This object keeps what they share: the cards as read from the store (the
// truth the list models show), what is derived from them once per change (the due
// cards, the dashboard, the stage counts, the cards per deck), the toast, the tab and
// the upload.
//
// Everything runs on the main thread. Service calls are awaited in background tasks,
// one slot per purpose; a task holds the view model weakly and applies its result only
// if it was not stopped and the input it was made for is still current; a
// cancellation is never shown.
class LexorinViewModel : public QObject {
    Q_OBJECT
    // The capture field. Its notification is `englishUpdated`: `englishChanged()` is
    // the operation the capture tab calls after every edit.
    Q_PROPERTY(QString english READ english WRITE setEnglish NOTIFY englishUpdated)
    Q_PROPERTY(QString russian READ russian NOTIFY russianChanged)
    Q_PROPERTY(TranslationState translationState READ translationState NOTIFY translationStateChanged)
    Q_PROPERTY(bool translatedByAI READ translatedByAI NOTIFY translationRouteChanged)
    Q_PROPERTY(QString toast READ toastText NOTIFY toastChanged)
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(int modeIndex READ modeIndex NOTIFY modeChanged)
    Q_PROPERTY(QStringList captureExamples READ captureExamples NOTIFY captureExamplesChanged)
    Q_PROPERTY(ExampleGenerationState captureExampleGenerationState READ captureExampleGenerationState NOTIFY
                   captureExampleGenerationStateChanged)
    Q_PROPERTY(SyncState syncState READ syncState NOTIFY syncStateChanged)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY cardsChanged)
    Q_PROPERTY(bool reviewShowsAnswer READ reviewShowsAnswer WRITE setReviewShowsAnswer NOTIFY reviewChanged)
    Q_PROPERTY(int reviewSessionTotal READ reviewSessionTotal NOTIFY reviewChanged)
    Q_PROPERTY(int reviewSessionReviewed READ reviewSessionReviewed NOTIFY reviewChanged)
    Q_PROPERTY(double reviewProgress READ reviewProgress NOTIFY reviewChanged)
    Q_PROPERTY(int currentReviewPosition READ currentReviewPosition NOTIFY reviewChanged)
    Q_PROPERTY(QStringList reviewExamples READ reviewExamples NOTIFY reviewExamplesChanged)
    Q_PROPERTY(ExampleGenerationState exampleGenerationState READ exampleGenerationState NOTIFY
                   reviewExamplesChanged)
    Q_PROPERTY(
        bool reviewExamplesFromDictionary READ reviewExamplesFromDictionary NOTIFY reviewExamplesChanged)
    // Codex is installed: its topics and own decks can be generated.
    Q_PROPERTY(bool codexAvailable READ codexAvailable CONSTANT)
    Q_PROPERTY(QString deletionUndoTitle READ deletionUndoTitleText NOTIFY deletionUndoChanged)
    Q_PROPERTY(RecommendedDeckGenerationState recommendedDeckGenerationState READ
                   recommendedDeckGenerationState NOTIFY recommendedDecksChanged)
    // The lists, as models updated row by row.
    Q_PROPERTY(CardListModel* cardsModel READ cardsModel CONSTANT)
    Q_PROPERTY(CardListModel* dueCardsModel READ dueCardsModel CONSTANT)
    Q_PROPERTY(DeckTopicListModel* deckTopicsModel READ deckTopicsModel CONSTANT)
    Q_PROPERTY(VocabularyEntryListModel* pendingEntriesModel READ pendingEntriesModel CONSTANT)
    // The card under review (the first due card) as a map of its fields; empty when none.
    Q_PROPERTY(QVariantMap currentReviewCard READ currentReviewCard NOTIFY dueCardsChanged)
    Q_PROPERTY(int dueCount READ dueCount NOTIFY dueCardsChanged)
    Q_PROPERTY(int allDueCount READ allDueCount NOTIFY dueCardsChanged)
    Q_PROPERTY(QVariantMap dashboard READ dashboardForDisplay NOTIFY dashboardChanged)
    Q_PROPERTY(QString activeReviewDeckID READ activeReviewDeckIDText NOTIFY dueCardsChanged)
    Q_PROPERTY(QString activeReviewDeckTitle READ activeReviewDeckTitleText NOTIFY dueCardsChanged)
    Q_PROPERTY(QVariantMap pendingRecommendedTopic READ pendingTopicForDisplay NOTIFY recommendedDecksChanged)
    Q_PROPERTY(int deckTopicCount READ deckTopicCount NOTIFY recommendedDecksChanged)
    Q_PROPERTY(int passiveVocabularyCount READ passiveVocabularyCount NOTIFY cardsChanged)
    Q_PROPERTY(int buildingVocabularyCount READ buildingVocabularyCount NOTIFY cardsChanged)
    Q_PROPERTY(int activeVocabularyCount READ activeVocabularyCount NOTIFY cardsChanged)
    Q_PROPERTY(double activeVocabularyProgress READ activeVocabularyProgress NOTIFY cardsChanged)

public:
    using Services = ViewModelServices;
    using ExportLocationChooser = ReviewFacet::ExportLocationChooser;

    static constexpr std::chrono::milliseconds typingDebounce{150};
    static constexpr std::chrono::milliseconds syncDebounce{120};
    static constexpr qint64 dashboardDays = 7;
    // How long a deletion stays undoable. Tests may shorten it; the product uses 8 s.
    static constexpr std::chrono::milliseconds defaultUndoWindow{8000};

    LexorinViewModel(Services services, LexorinSettings settings = {},
                     std::chrono::milliseconds undoWindow = defaultUndoWindow, QObject* parent = nullptr);
    ~LexorinViewModel() override;

    // The trimmed text with case and diacritics removed: the key of matching and caching.
    static QString foldedKey(const QString& text);

    // ---- Shared state ----
    const QList<Card>& cards() const { return m_cards; }
    int cardCount() const { return int(m_cards.size()); }
    const DashboardSnapshot& dashboard() const { return m_dashboard; }
    const std::optional<QString>& toast() const { return m_toast; }
    QString toastText() const { return m_toast.value_or(QString()); }
    Mode mode() const { return m_mode; }
    int modeIndex() const { return int(m_mode); }
    SyncState syncState() const { return m_syncState; }
    // Cards due now, earliest due first (equal times: newest created first).
    const QList<Card>& allDueCards() const { return m_allDueCards; }
    // The due cards of the deck under review, or all of them; the first is the card shown.
    const QList<Card>& dueCards() const { return m_dueCards; }
    int dueCount() const { return int(m_dueCards.size()); }
    int allDueCount() const { return int(m_allDueCards.size()); }
    QVariantMap currentReviewCard() const;
    const std::optional<QString>& activeReviewDeckID() const { return m_activeReviewDeckID; }
    std::optional<QString> activeReviewDeckTitle() const;
    // How many cards hold each topic deck.
    const QHash<QString, int>& deckCardCounts() const { return m_deckCardCounts; }
    int passiveVocabularyCount() const { return m_stageCounts[0]; }
    int buildingVocabularyCount() const { return m_stageCounts[1]; }
    int activeVocabularyCount() const { return m_stageCounts[2]; }
    double activeVocabularyProgress() const { return m_activeVocabularyProgress; }
    CardListModel* cardsModel() { return &m_cardsModel; }
    CardListModel* dueCardsModel() { return &m_dueCardsModel; }

    // Re-reads cards and events, derives what the screens show from them once, updates
    // the models row by row and schedules an upload.
    Q_INVOKABLE void reload();
    // An upload of this full snapshot 120 ms from now, replacing one not yet done.
    void scheduleBackendSync(QList<Card> cards, QList<ActivityEvent> activity);
    Q_INVOKABLE void selectMode(Mode mode);
    Q_INVOKABLE void selectModeIndex(int index);
    // A short message in the footer, for the application's own notices.
    void showToast(const QString& text) { setToast(text); }

    // ---- Capture and translation ----
    const QString& english() const { return m_capture.english(); }
    void setEnglish(const QString& english) { m_capture.setEnglish(english); }
    const QString& russian() const { return m_capture.russian(); }
    const TranslationState& translationState() const { return m_capture.translationState(); }
    TranslationRoute translationRoute() const { return m_capture.translationRoute(); }
    bool translatedByAI() const { return translationRoute() == TranslationRoute::ai; }
    const QStringList& captureExamples() const { return m_capture.captureExamples(); }
    const ExampleGenerationState& captureExampleGenerationState() const
    {
        return m_capture.captureExampleGenerationState();
    }
    // After every edit of `english`: a translation of the new text 150 ms later.
    Q_INVOKABLE void englishChanged() { m_capture.englishChanged(); }
    // Text captured from another application: translated at once.
    Q_INVOKABLE void captureSelection(const QString& text) { m_capture.captureSelection(text); }
    Q_INVOKABLE void translateNow() { m_capture.translateNow(); }
    Q_INVOKABLE void translateWithAI() { m_capture.translateWithAI(); }
    // The learner's own translation, taken as typed.
    Q_INVOKABLE void updateRussianManually(const QString& text) { m_capture.updateRussianManually(text); }
    // Stores `english` and `russian` as a card; true on success.
    Q_INVOKABLE bool saveCapturedCard() { return m_capture.saveCapturedCard(); }
    Q_INVOKABLE void generateCaptureExamples() { m_capture.generateCaptureExamples(); }

    // ---- Review ----
    bool reviewShowsAnswer() const { return m_review.reviewShowsAnswer(); }
    void setReviewShowsAnswer(bool shows) { m_review.setReviewShowsAnswer(shows); }
    int reviewSessionTotal() const { return m_review.reviewSessionTotal(); }
    int reviewSessionReviewed() const { return m_review.reviewSessionReviewed(); }
    double reviewProgress() const { return m_review.reviewProgress(); }
    int currentReviewPosition() const { return m_review.currentReviewPosition(); }
    const QStringList& reviewExamples() const { return m_review.reviewExamples(); }
    const ExampleGenerationState& exampleGenerationState() const { return m_review.exampleGenerationState(); }
    bool reviewExamplesFromDictionary() const { return m_review.reviewExamplesFromDictionary(); }
    bool codexAvailable() const { return m_services.codexAvailable; }
    Q_INVOKABLE void startReviewSession() { m_review.startReviewSession(); }
    // The caption of a rating button: the interval that rating would give ("—" with no card).
    QString intervalPreview(ReviewRating rating) const { return m_review.intervalPreview(rating); }
    Q_INVOKABLE QString intervalPreviewForRating(int rating) const;
    void rate(ReviewRating rating) { m_review.rate(rating); }
    Q_INVOKABLE void rateWith(int rating);
    Q_INVOKABLE void generateReviewExamples() { m_review.generateReviewExamples(); }
    // Example sentences for any card, from the cache, the generator or, when that is
    // missing or fails, the bundled dictionary; throws their errors.
    QCoro::Task<QStringList> examples(Card card);

    // ---- Editing, deletion and export ----
    const std::optional<QString>& deletionUndoTitle() const { return m_review.deletionUndoTitle(); }
    QString deletionUndoTitleText() const { return deletionUndoTitle().value_or(QString()); }
    bool updateCardTranslation(const QUuid& id, const QString& russian)
    {
        return m_review.updateCardTranslation(id, russian);
    }
    Q_INVOKABLE bool updateTranslationOfCard(const QString& id, const QString& russian);
    void deleteCard(const QUuid& id) { m_review.deleteCard(id); }
    Q_INVOKABLE void deleteCardWithID(const QString& id);
    void deleteCards(const QSet<QUuid>& ids) { m_review.deleteCards(ids); }
    Q_INVOKABLE void deleteCardsWithIDs(const QStringList& ids);
    Q_INVOKABLE void undoLastDeletion() { m_review.undoLastDeletion(); }
    // The deletion to restore, less the cards whose term the deck holds again (the
    // learner typed it anew after deleting it): restoring those would duplicate the
    // term, and the learner's newer card wins.
    static DeletionSnapshot withoutRetypedCards(DeletionSnapshot snapshot, const QList<Card>& deck)
    {
        return ReviewFacet::withoutRetypedCards(std::move(snapshot), deck);
    }
    void setExportLocationChooser(ExportLocationChooser chooser)
    {
        m_review.setExportLocationChooser(std::move(chooser));
    }
    // Writes every card as an Anki file where the chooser says.
    Q_INVOKABLE void exportDeck() { m_review.exportDeck(); }

    // ---- Topic decks ----
    const RecommendedDeckGenerationState& recommendedDeckGenerationState() const
    {
        return m_decks.generationState();
    }
    const std::optional<RecommendedDeckTopic>& pendingRecommendedTopic() const
    {
        return m_decks.pendingTopic();
    }
    const QList<RecommendedVocabularyEntry>& pendingRecommendedEntries() const
    {
        return m_decks.pendingEntries();
    }
    const QList<RecommendedDeckTopic>& customDeckTopics() const { return m_decks.customTopics(); }
    // The built-in topics, then the learner's own ones (whose id is not a built-in one).
    QList<RecommendedDeckTopic> allDeckTopics() const { return m_decks.allTopics(); }
    int deckTopicCount() const { return m_decks.topicsModel().rowCount() - 1; } // less the create card
    DeckTopicListModel* deckTopicsModel() { return &m_decks.topicsModel(); }
    VocabularyEntryListModel* pendingEntriesModel() { return &m_decks.pendingEntriesModel(); }
    QVariantMap pendingTopicForDisplay() const;
    // Generates a deck of 1 to 100 words (the count is clamped) for preview.
    void buildRecommendedDeck(const RecommendedDeckTopic& topic, qint64 wordCount)
    {
        m_decks.buildDeck(topic, wordCount);
    }
    Q_INVOKABLE void buildRecommendedDeckForTopic(const QString& topicID, int wordCount);
    // A deck on a topic the learner describes; the topic is kept once its deck is imported.
    Q_INVOKABLE void createCustomDeck(const QString& title, const QString& focus, qint64 wordCount)
    {
        m_decks.createCustomDeck(title, focus, wordCount);
    }
    void removePendingRecommendedEntry(const RecommendedVocabularyEntry& entry)
    {
        m_decks.removePendingEntry(entry);
    }
    Q_INVOKABLE void removePendingEntry(const QString& english, const QString& russian);
    Q_INVOKABLE void discardPendingRecommendedDeck() { m_decks.discardPendingDeck(); }
    Q_INVOKABLE void importPendingRecommendedDeck() { m_decks.importPendingDeck(); }
    void startRecommendedDeckReview(const RecommendedDeckTopic& topic) { m_decks.startDeckReview(topic); }
    Q_INVOKABLE void startReviewOfDeck(const QString& topicID);
    void deleteDeck(const RecommendedDeckTopic& topic) { m_decks.deleteDeck(topic); }
    Q_INVOKABLE void deleteDeckWithID(const QString& topicID);
    // The identifier of a learner's topic: "custom-<slug>-<8 hex digits>".
    static QString customTopicID(const QString& title);

    // ---- Productive practice ----
    // Cards recalled correctly at least once, in practice order.
    QList<Card> advancedProductivePracticeCards() const { return m_decks.advancedProductivePracticeCards(); }
    // Every card, in practice order.
    QList<Card> productivePracticeCards() const { return m_decks.productivePracticeCards(); }
    // The card to practise next; `excluding` is skipped unless it is the only candidate.
    std::optional<Card> nextProductiveCard(bool advancedOnly, const std::optional<QUuid>& excluding) const
    {
        return m_decks.nextProductiveCard(advancedOnly, excluding);
    }
    // Judges a spoken answer and records it; nothing when the card is unknown or the store fails.
    std::optional<bool> submitVoiceRecall(const QUuid& cardID, const QString& transcript, bool expectsRussian,
                                          qint64 elapsedMilliseconds, const QDateTime& now)
    {
        return m_decks.submitVoiceRecall(cardID, transcript, expectsRussian, elapsedMilliseconds, now);
    }
    // Records an own sentence that uses the card's term; false when it does not.
    std::optional<bool> submitContextSentence(const QUuid& cardID, const QString& sentence,
                                              const QDateTime& now)
    {
        return m_decks.submitContextSentence(cardID, sentence, now);
    }

    // ---- The same for QML ----
    QVariantMap dashboardForDisplay() const { return m_dashboardForDisplay; }
    QString activeReviewDeckIDText() const { return m_activeReviewDeckID.value_or(QString()); }
    QString activeReviewDeckTitleText() const { return activeReviewDeckTitle().value_or(QString()); }
    static QVariantMap cardForDisplay(const Card& card);

signals:
    void dueCardsChanged();
    void recommendedDecksChanged();
    void reviewChanged();
    void reviewExamplesChanged();
    void deletionUndoChanged();
    void englishUpdated();
    void russianChanged();
    void cardsChanged();
    void dashboardChanged();
    void translationStateChanged();
    void translationRouteChanged();
    void toastChanged();
    void modeChanged();
    void captureExamplesChanged();
    void captureExampleGenerationStateChanged();
    void syncStateChanged();

private:
    friend class CaptureFacet;
    friend class ReviewFacet;
    friend class DecksFacet;

    static QCoro::Task<void> runUpload(QPointer<LexorinViewModel> self,
                                       std::shared_ptr<BackendSyncing> backendSync, QList<Card> cards,
                                       QList<ActivityEvent> activity, std::stop_token stop);
    static QCoro::Task<QStringList> fetchExamples(QPointer<LexorinViewModel> self,
                                                  std::shared_ptr<ExampleSentenceGenerating> generator,
                                                  std::shared_ptr<ExampleSentenceGenerating> dictionary,
                                                  QString english);

    void setToast(const std::optional<QString>& toast);
    void setSyncState(SyncState state);
    void setMode(Mode mode);
    void setActiveReviewDeck(const std::optional<QString>& deckID);
    // The cards and what is derived from them, published once.
    void applyCards(QList<Card> cards, const QList<ActivityEvent>& events);
    // The due lists as of now; again when the next card falls due.
    void refreshDueCards();
    std::optional<Card> cardWithID(const QUuid& id) const;
    // The newest card whose English matches and whose translation is Russian.
    std::optional<Card> knownCard(const QString& text) const;
    std::optional<SourcedExamples> cachedExamples(const QString& english) const;
    void cacheExamples(const QString& english, const QStringList& examples);
    void cacheExamples(const QString& english, const SourcedExamples& examples);

    Services m_services;
    std::shared_ptr<TranslationRouting> m_translationRouter;
    LexorinSettings m_settings;

    QList<Card> m_cards;
    // Derived from the cards once per change.
    QHash<QUuid, qsizetype> m_cardRows;
    QHash<QString, qsizetype>
        m_knownTerms; // folded English → row of its newest card with a Russian translation
    QList<Card> m_allDueCards;
    QList<Card> m_dueCards;
    DashboardSnapshot m_dashboard;
    QVariantMap m_dashboardForDisplay;
    std::array<int, 3> m_stageCounts{};
    double m_activeVocabularyProgress = 0.0;
    QHash<QString, int> m_deckCardCounts;
    QTimer m_nextDueTimer;
    CardListModel m_cardsModel;
    CardListModel m_dueCardsModel;

    std::optional<QString> m_toast;
    Mode m_mode = Mode::capture;
    SyncState m_syncState = SyncState::idle;
    std::optional<QString> m_activeReviewDeckID;
    // Example sentences by folded term, for the life of the view model.
    QHash<QString, SourcedExamples> m_exampleCache;
    TaskSlot m_syncTask;

    CaptureFacet m_capture{*this};
    ReviewFacet m_review;
    DecksFacet m_decks;
};
