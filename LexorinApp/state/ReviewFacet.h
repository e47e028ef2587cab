#pragma once

#include "ExampleSources.h"
#include "TaskSlot.h"
#include "ViewModelStates.h"
#include "learning/ReviewRating.h"
#include "store/Card.h"
#include "store/DeletionSnapshot.h"
#include "store/RecommendedDeckTopic.h"
#include "translation/ExampleSentenceGenerating.h"

#include <QPointer>
#include <QSet>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class LexorinViewModel;

// The view model's review session, the editing and deletion of cards with the undo of
// the last deletion, and the Anki export. It publishes through the view model.
class ReviewFacet {
public:
    // Where the Anki export goes: the screen supplies a file chooser; nothing means the
    // learner cancelled.
    using ExportLocationChooser = std::function<std::optional<QString>()>;

    ReviewFacet(LexorinViewModel& viewModel, std::chrono::milliseconds undoWindow)
        : m_viewModel(viewModel), m_undoWindow(undoWindow)
    {
    }

    // ---- Review ----
    bool reviewShowsAnswer() const { return m_reviewShowsAnswer; }
    void setReviewShowsAnswer(bool shows);
    int reviewSessionTotal() const { return m_reviewSessionTotal; }
    int reviewSessionReviewed() const { return m_reviewSessionReviewed; }
    const QStringList& reviewExamples() const { return m_reviewExamples.sentences; }
    // The examples shown are the bundled dictionary's (Codex is missing or failed).
    bool reviewExamplesFromDictionary() const { return m_reviewExamples.fromDictionary; }
    const ExampleGenerationState& exampleGenerationState() const { return m_exampleGenerationState; }
    void startReviewSession();
    double reviewProgress() const;
    int currentReviewPosition() const;
    QString intervalPreview(ReviewRating rating) const;
    void rate(ReviewRating rating);
    void generateReviewExamples();
    void resetReviewExamples();

    // ---- Editing, deletion and export ----
    const std::optional<QString>& deletionUndoTitle() const { return m_deletionUndoTitle; }
    bool updateCardTranslation(const QUuid& id, const QString& russian);
    void deleteCard(const QUuid& id);
    void deleteCards(const QSet<QUuid>& ids);
    // Makes a deletion the one that can be undone for the next few seconds.
    void registerDeletion(DeletionSnapshot snapshot, std::optional<RecommendedDeckTopic> customTopic,
                          QString title);
    void undoLastDeletion();
    static DeletionSnapshot withoutRetypedCards(DeletionSnapshot snapshot, const QList<Card>& deck);
    void setExportLocationChooser(ExportLocationChooser chooser)
    {
        m_chooseExportLocation = std::move(chooser);
    }
    void exportDeck();

private:
    static QCoro::Task<void> runReviewExamples(QPointer<LexorinViewModel> self,
                                               std::shared_ptr<ExampleSentenceGenerating> generator,
                                               std::shared_ptr<ExampleSentenceGenerating> dictionary,
                                               Card card, std::stop_token stop);
    static QCoro::Task<void> expireDeletion(QPointer<LexorinViewModel> self, std::chrono::milliseconds window,
                                            std::stop_token stop);
    void setReviewExamples(const SourcedExamples& examples, const ExampleGenerationState& state);
    void setDeletionUndoTitle(const std::optional<QString>& title);

    LexorinViewModel& m_viewModel;
    bool m_reviewShowsAnswer = false;
    int m_reviewSessionTotal = 0;
    int m_reviewSessionReviewed = 0;
    SourcedExamples m_reviewExamples;
    ExampleGenerationState m_exampleGenerationState;
    TaskSlot m_exampleTask;
    // Once a request showed that the Codex tool is missing, revealing a card no longer
    // asks for examples (nor repeats the message): the tool is chosen when the application
    // starts, so it stays missing. Asking again for the same card is the learner's own
    // request and is answered.
    bool m_exampleToolMissing = false;
    QUuid m_cardRevealedQuietly;

    // The one deletion that can still be undone.
    struct PendingDeletion {
        DeletionSnapshot snapshot;
        std::optional<RecommendedDeckTopic> customTopic;
    };
    std::optional<PendingDeletion> m_pendingDeletion;
    std::optional<QString> m_deletionUndoTitle;
    std::chrono::milliseconds m_undoWindow;
    TaskSlot m_deletionUndoTask;
    ExportLocationChooser m_chooseExportLocation;
};
