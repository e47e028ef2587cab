#pragma once

#include "LexorinSettings.h"
#include "TaskSlot.h"
#include "ViewModelStates.h"
#include "learning/ActiveVocabularyStage.h"
#include "learning/DashboardSnapshot.h"
#include "store/CardStoring.h"
#include "translation/BackendSyncing.h"
#include "translation/ExampleSentenceGenerating.h"
#include "translation/RecommendedDeckGenerating.h"
#include "translation/TranslationProviding.h"
#include "translation/TranslationRoute.h"
#include "translation/TranslationRouting.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The one state object behind every screen, the capture panel and the voice
// features. It owns the services and all domain state; the screens read its
// properties and call its operations, and never touch the store or a service.
//
// Everything runs on the main thread and nothing blocks: store calls are fast and
// synchronous, service calls are awaited in background tasks, one slot per purpose.
// A task holds the view model weakly and applies its result only if it was not
// stopped and the input it was made for is still current; a cancellation is never
// shown.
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
    Q_PROPERTY(QString deletionUndoTitle READ deletionUndoTitleText NOTIFY deletionUndoChanged)
    Q_PROPERTY(RecommendedDeckGenerationState recommendedDeckGenerationState READ
                   recommendedDeckGenerationState NOTIFY recommendedDecksChanged)
    // Records as QML sees them: cards, topics and entries as maps of their fields.
    Q_PROPERTY(QVariantList cards READ cardsForDisplay NOTIFY cardsChanged)
    Q_PROPERTY(QVariantMap dashboard READ dashboardForDisplay NOTIFY dashboardChanged)
    Q_PROPERTY(QVariantList allDueCards READ allDueCardsForDisplay NOTIFY dueCardsChanged)
    Q_PROPERTY(QVariantList dueCards READ dueCardsForDisplay NOTIFY dueCardsChanged)
    Q_PROPERTY(QString activeReviewDeckID READ activeReviewDeckIDText NOTIFY dueCardsChanged)
    Q_PROPERTY(QString activeReviewDeckTitle READ activeReviewDeckTitleText NOTIFY dueCardsChanged)
    Q_PROPERTY(QVariantMap pendingRecommendedTopic READ pendingTopicForDisplay NOTIFY recommendedDecksChanged)
    Q_PROPERTY(
        QVariantList pendingRecommendedEntries READ pendingEntriesForDisplay NOTIFY recommendedDecksChanged)
    Q_PROPERTY(QVariantList customDeckTopics READ customTopicsForDisplay NOTIFY recommendedDecksChanged)
    Q_PROPERTY(QVariantList allDeckTopics READ allTopicsForDisplay NOTIFY recommendedDecksChanged)
    Q_PROPERTY(int passiveVocabularyCount READ passiveVocabularyCount NOTIFY cardsChanged)
    Q_PROPERTY(int buildingVocabularyCount READ buildingVocabularyCount NOTIFY cardsChanged)
    Q_PROPERTY(int activeVocabularyCount READ activeVocabularyCount NOTIFY cardsChanged)
    Q_PROPERTY(double activeVocabularyProgress READ activeVocabularyProgress NOTIFY cardsChanged)

public:
    struct Services {
        std::shared_ptr<CardStoring> store;
        std::shared_ptr<TranslationProviding> localTranslator;
        std::shared_ptr<TranslationProviding> translator;   // the automatic route
        std::shared_ptr<TranslationProviding> aiTranslator; // the AI route
        std::shared_ptr<ExampleSentenceGenerating> exampleGenerator;
        std::shared_ptr<RecommendedDeckGenerating> recommendedDeckGenerator;
        std::shared_ptr<BackendSyncing> backendSync;
    };

    static constexpr std::chrono::milliseconds typingDebounce{150};
    static constexpr std::chrono::milliseconds syncDebounce{120};
    static constexpr qint64 dashboardDays = 7;

    // How long a deletion stays undoable. Tests may shorten it; the product uses 8 s.
    static constexpr std::chrono::milliseconds defaultUndoWindow{8000};
    // Where the Anki export goes: the screen supplies a file chooser; nothing means
    // the learner cancelled.
    using ExportLocationChooser = std::function<std::optional<QString>()>;

    LexorinViewModel(Services services, LexorinSettings settings = {},
                     std::chrono::milliseconds undoWindow = defaultUndoWindow, QObject* parent = nullptr);
    ~LexorinViewModel() override;

    // ---- Published state ----
    const QString& english() const { return m_english; }
    void setEnglish(const QString& english);
    const QString& russian() const { return m_russian; }
    const QList<Card>& cards() const { return m_cards; }
    int cardCount() const { return int(m_cards.size()); }
    const DashboardSnapshot& dashboard() const { return m_dashboard; }
    const TranslationState& translationState() const { return m_translationState; }
    TranslationRoute translationRoute() const { return m_translationRoute; }
    bool translatedByAI() const { return m_translationRoute == TranslationRoute::ai; }
    const std::optional<QString>& toast() const { return m_toast; }
    QString toastText() const { return m_toast.value_or(QString()); }
    Mode mode() const { return m_mode; }
    const QStringList& captureExamples() const { return m_captureExamples; }
    const ExampleGenerationState& captureExampleGenerationState() const
    {
        return m_captureExampleGenerationState;
    }
    SyncState syncState() const { return m_syncState; }
    const QList<RecommendedDeckTopic>& customDeckTopics() const { return m_customDeckTopics; }
    bool reviewShowsAnswer() const { return m_reviewShowsAnswer; }
    void setReviewShowsAnswer(bool shows);
    int reviewSessionTotal() const { return m_reviewSessionTotal; }
    int reviewSessionReviewed() const { return m_reviewSessionReviewed; }
    const QStringList& reviewExamples() const { return m_reviewExamples; }
    const ExampleGenerationState& exampleGenerationState() const { return m_exampleGenerationState; }
    const std::optional<QString>& activeReviewDeckID() const { return m_activeReviewDeckID; }
    const std::optional<QString>& deletionUndoTitle() const { return m_deletionUndoTitle; }
    QString deletionUndoTitleText() const { return m_deletionUndoTitle.value_or(QString()); }

    // The trimmed text with case and diacritics removed: the key of matching and caching.
    static QString foldedKey(const QString& text);

    // ---- Capture and translation ----
    // After every edit of `english`: a translation of the new text 150 ms later.
    Q_INVOKABLE void englishChanged();
    // Text captured from another application: translated at once.
    Q_INVOKABLE void captureSelection(const QString& text);
    Q_INVOKABLE void translateNow();
    Q_INVOKABLE void translateWithAI();
    // The learner's own translation, taken as typed.
    Q_INVOKABLE void updateRussianManually(const QString& text);
    // Stores `english` and `russian` as a card; true on success.
    Q_INVOKABLE bool saveCapturedCard();
    Q_INVOKABLE void generateCaptureExamples();
    Q_INVOKABLE void selectMode(Mode mode);
    // Re-reads cards and events, refreshes the dashboard and schedules an upload.
    Q_INVOKABLE void reload();
    // An upload of this full snapshot 120 ms from now, replacing one not yet done.
    void scheduleBackendSync(QList<Card> cards, QList<ActivityEvent> activity);

    // ---- Review ----
    // Cards due now, earliest due first (equal times: newest created first).
    QList<Card> allDueCards() const;
    // The due cards of the deck under review, or all of them; the first is the card shown.
    QList<Card> dueCards() const;
    Q_INVOKABLE void startReviewSession();
    double reviewProgress() const;
    int currentReviewPosition() const;
    std::optional<QString> activeReviewDeckTitle() const;
    // The caption of a rating button: the interval that rating would give ("—" with no card).
    Q_INVOKABLE QString intervalPreview(ReviewRating rating) const;
    Q_INVOKABLE void rate(ReviewRating rating);
    Q_INVOKABLE void generateReviewExamples();
    // Example sentences for any card, from the cache or the generator; throws its errors.
    QCoro::Task<QStringList> examples(Card card);

    // ---- Editing, deletion and export ----
    Q_INVOKABLE bool updateCardTranslation(const QUuid& id, const QString& russian);
    Q_INVOKABLE void deleteCard(const QUuid& id);
    void deleteCards(const QSet<QUuid>& ids);
    Q_INVOKABLE void undoLastDeletion();
    // The deletion to restore, less the cards whose term the deck holds again (the
    // learner typed it anew after deleting it): restoring those would duplicate the
    // term, and the learner's newer card wins.
    static DeletionSnapshot withoutRetypedCards(DeletionSnapshot snapshot, const QList<Card>& deck);
    void setExportLocationChooser(ExportLocationChooser chooser)
    {
        m_chooseExportLocation = std::move(chooser);
    }
    // Writes every card as an Anki file where the chooser says.
    Q_INVOKABLE void exportDeck();

    // ---- Topic decks ----
    const RecommendedDeckGenerationState& recommendedDeckGenerationState() const
    {
        return m_recommendedDeckGenerationState;
    }
    const std::optional<RecommendedDeckTopic>& pendingRecommendedTopic() const
    {
        return m_pendingRecommendedTopic;
    }
    const QList<RecommendedVocabularyEntry>& pendingRecommendedEntries() const
    {
        return m_pendingRecommendedEntries;
    }
    // The built-in topics, then the learner's own ones (whose id is not a built-in one).
    QList<RecommendedDeckTopic> allDeckTopics() const;
    // Generates a deck of 1 to 100 words (the count is clamped) for preview.
    void buildRecommendedDeck(const RecommendedDeckTopic& topic, qint64 wordCount);
    // A deck on a topic the learner describes; the topic is kept once its deck is imported.
    Q_INVOKABLE void createCustomDeck(const QString& title, const QString& focus, qint64 wordCount);
    void removePendingRecommendedEntry(const RecommendedVocabularyEntry& entry);
    Q_INVOKABLE void discardPendingRecommendedDeck();
    Q_INVOKABLE void importPendingRecommendedDeck();
    void startRecommendedDeckReview(const RecommendedDeckTopic& topic);
    void deleteDeck(const RecommendedDeckTopic& topic);
    // The identifier of a learner's topic: "custom-<slug>-<8 hex digits>".
    static QString customTopicID(const QString& title);

    // ---- Productive practice ----
    int passiveVocabularyCount() const;
    int buildingVocabularyCount() const;
    int activeVocabularyCount() const;
    double activeVocabularyProgress() const;
    // Cards recalled correctly at least once, in practice order.
    QList<Card> advancedProductivePracticeCards() const;
    // The card to practise next; `excluding` is skipped unless it is the only candidate.
    std::optional<Card> nextProductiveCard(bool advancedOnly, const std::optional<QUuid>& excluding) const;
    // Judges a spoken answer and records it; nothing when the card is unknown or the store fails.
    std::optional<bool> submitVoiceRecall(const QUuid& cardID, const QString& transcript, bool expectsRussian,
                                          qint64 elapsedMilliseconds, const QDateTime& now);
    // Records an own sentence that uses the card's term; false when it does not.
    std::optional<bool> submitContextSentence(const QUuid& cardID, const QString& sentence,
                                              const QDateTime& now);

    // ---- The same for QML: records as maps, identities as text, ratings as numbers ----
    QVariantList cardsForDisplay() const;
    QVariantMap dashboardForDisplay() const;
    QVariantList allDueCardsForDisplay() const;
    QVariantList dueCardsForDisplay() const;
    QString activeReviewDeckIDText() const { return m_activeReviewDeckID.value_or(QString()); }
    QString activeReviewDeckTitleText() const { return activeReviewDeckTitle().value_or(QString()); }
    QVariantMap pendingTopicForDisplay() const;
    QVariantList pendingEntriesForDisplay() const;
    QVariantList customTopicsForDisplay() const;
    QVariantList allTopicsForDisplay() const;
    static QVariantMap cardForDisplay(const Card& card);

    Q_INVOKABLE QString intervalPreviewForRating(int rating) const;
    Q_INVOKABLE void rateWith(int rating);
    Q_INVOKABLE bool updateTranslationOfCard(const QString& id, const QString& russian);
    Q_INVOKABLE void deleteCardWithID(const QString& id);
    Q_INVOKABLE void deleteCardsWithIDs(const QStringList& ids);
    Q_INVOKABLE void buildRecommendedDeckForTopic(const QString& topicID, int wordCount);
    Q_INVOKABLE void removePendingEntry(const QString& english, const QString& russian);
    Q_INVOKABLE void startReviewOfDeck(const QString& topicID);
    Q_INVOKABLE void deleteDeckWithID(const QString& topicID);
    int modeIndex() const { return int(m_mode); }
    Q_INVOKABLE void selectModeIndex(int index);
    // A short message in the footer, for the application's own notices.
    void showToast(const QString& text) { setToast(text); }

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
    // The background tasks. Static, with their inputs by value and the view model by
    // a weak pointer, so that nothing dangles when the view model goes first.
    static QCoro::Task<void> runTranslation(QPointer<LexorinViewModel> self, Services services, QString text,
                                            TranslationRoute route, std::chrono::milliseconds delay,
                                            std::stop_token stop);
    static QCoro::Task<void> runProgressiveTranslation(QPointer<LexorinViewModel> self, Services services,
                                                       QString text, std::stop_token stop);
    static QCoro::Task<void> runUpload(QPointer<LexorinViewModel> self,
                                       std::shared_ptr<BackendSyncing> backendSync, QList<Card> cards,
                                       QList<ActivityEvent> activity, std::stop_token stop);
    static QCoro::Task<void> runReviewExamples(QPointer<LexorinViewModel> self,
                                               std::shared_ptr<ExampleSentenceGenerating> generator,
                                               Card card, std::stop_token stop);
    static QCoro::Task<QStringList> fetchExamples(QPointer<LexorinViewModel> self,
                                                  std::shared_ptr<ExampleSentenceGenerating> generator,
                                                  QString english);
    static QCoro::Task<void> runDeckGeneration(QPointer<LexorinViewModel> self,
                                               std::shared_ptr<RecommendedDeckGenerating> generator,
                                               RecommendedDeckTopic topic, qint64 wordCount,
                                               std::stop_token stop);
    static QCoro::Task<void> expireDeletion(QPointer<LexorinViewModel> self, std::chrono::milliseconds window,
                                            std::stop_token stop);
    static QCoro::Task<void> runCaptureExamples(QPointer<LexorinViewModel> self,
                                                std::shared_ptr<ExampleSentenceGenerating> generator,
                                                QString text, std::stop_token stop);

    QString trimmedEnglish() const { return m_english.trimmed(); }
    // Whether a result made for `text` under `stop` may still be applied.
    static bool stillCurrent(const QPointer<LexorinViewModel>& self, const QString& text,
                             const std::stop_token& stop);
    // The first card, newest first, whose English matches and whose translation is Russian.
    std::optional<Card> knownCard(const QString& trimmedText) const;
    void startTranslation(const QString& text, TranslationRoute route, std::chrono::milliseconds delay);
    void resetCaptureExamples();
    void resetReviewExamples();
    void setReviewExamples(const QStringList& examples, const ExampleGenerationState& state);
    // Makes a deletion the one that can be undone for the next few seconds.
    void registerDeletion(DeletionSnapshot snapshot, std::optional<RecommendedDeckTopic> customTopic,
                          QString title);
    void setDeletionUndoTitle(const std::optional<QString>& title);
    void setCustomDeckTopics(QList<RecommendedDeckTopic> topics);
    // Cards in practice order: stage, correct recalls, last practice, then English.
    QList<Card> inPracticeOrder(QList<Card> cards) const;
    std::optional<Card> cardWithID(const QUuid& id) const;
    int countInStage(ActiveVocabularyStage stage) const;
    std::optional<RecommendedDeckTopic> topicWithID(const QString& id) const;

    // Stores a published value and announces it, when it really changed.
    template <typename T> void assign(T& field, const T& value, void (LexorinViewModel::*changed)())
    {
        if (!(field == value)) {
            field = value;
            emit(this->*changed)();
        }
    }
    void setRussian(const QString& russian);
    void setTranslationState(const TranslationState& state);
    void setTranslationRoute(TranslationRoute route);
    void setToast(const std::optional<QString>& toast);
    void setCaptureExamples(const QStringList& examples);
    void setCaptureExampleGenerationState(const ExampleGenerationState& state);
    void setSyncState(SyncState state);

    Services m_services;
    std::shared_ptr<TranslationRouting> m_translationRouter;
    LexorinSettings m_settings;

    QString m_english;
    QString m_russian;
    QList<Card> m_cards;
    DashboardSnapshot m_dashboard;
    TranslationState m_translationState;
    TranslationRoute m_translationRoute = TranslationRoute::automatic;
    std::optional<QString> m_toast;
    Mode m_mode = Mode::capture;
    QStringList m_captureExamples;
    ExampleGenerationState m_captureExampleGenerationState;
    SyncState m_syncState = SyncState::idle;
    QList<RecommendedDeckTopic> m_customDeckTopics;

    bool m_reviewShowsAnswer = false;
    int m_reviewSessionTotal = 0;
    int m_reviewSessionReviewed = 0;
    QStringList m_reviewExamples;
    ExampleGenerationState m_exampleGenerationState;
    std::optional<QString> m_activeReviewDeckID;
    std::optional<QString> m_deletionUndoTitle;
    RecommendedDeckGenerationState m_recommendedDeckGenerationState;
    std::optional<RecommendedDeckTopic> m_pendingRecommendedTopic;
    QList<RecommendedVocabularyEntry> m_pendingRecommendedEntries;

    // Example sentences by folded term, for the life of the view model.
    QHash<QString, QStringList> m_exampleCache;

    // The one deletion that can still be undone.
    struct PendingDeletion {
        DeletionSnapshot snapshot;
        std::optional<RecommendedDeckTopic> customTopic;
    };
    std::optional<PendingDeletion> m_pendingDeletion;
    std::chrono::milliseconds m_undoWindow;
    ExportLocationChooser m_chooseExportLocation;

    TaskSlot m_translationTask;
    TaskSlot m_captureExampleTask;
    TaskSlot m_exampleTask;
    TaskSlot m_syncTask;
    TaskSlot m_deletionUndoTask;
    TaskSlot m_recommendedDeckTask;
};
