#pragma once

#include "DeckTopicListModel.h"
#include "LexorinSettings.h"
#include "TaskSlot.h"
#include "ViewModelStates.h"
#include "VocabularyEntryListModel.h"
#include "store/Card.h"
#include "store/RecommendedDeckTopic.h"
#include "store/RecommendedVocabularyEntry.h"
#include "translation/RecommendedDeckGenerating.h"

#include <QPointer>

#include <QCoroTask>

#include <memory>
#include <optional>

class LexorinViewModel;

// The view model's topic decks (the marketplace, generating a deck, checking it before
// the import, the learner's own topics, studying and deleting a deck) and productive
// practice. It publishes through the view model; the marketplace grid and the deck
// under review are list models.
class DecksFacet {
public:
    DecksFacet(LexorinViewModel& viewModel, QList<RecommendedDeckTopic> customTopics);

    // ---- Topic decks ----
    const RecommendedDeckGenerationState& generationState() const { return m_generationState; }
    const std::optional<RecommendedDeckTopic>& pendingTopic() const { return m_pendingTopic; }
    const QList<RecommendedVocabularyEntry>& pendingEntries() const { return m_pendingEntries; }
    const QList<RecommendedDeckTopic>& customTopics() const { return m_customTopics; }
    QList<RecommendedDeckTopic> allTopics() const;
    std::optional<RecommendedDeckTopic> topicWithID(const QString& id) const;
    DeckTopicListModel& topicsModel() { return m_topicsModel; }
    const DeckTopicListModel& topicsModel() const { return m_topicsModel; }
    VocabularyEntryListModel& pendingEntriesModel() { return m_pendingEntriesModel; }

    void buildDeck(const RecommendedDeckTopic& topic, qint64 wordCount);
    void createCustomDeck(const QString& title, const QString& focus, qint64 wordCount);
    void removePendingEntry(const RecommendedVocabularyEntry& entry);
    void discardPendingDeck();
    void importPendingDeck();
    void startDeckReview(const RecommendedDeckTopic& topic);
    void deleteDeck(const RecommendedDeckTopic& topic);
    // A generation in progress is abandoned (the learner left the marketplace).
    void abandonGeneration();
    // Keeps an own topic again (its deletion was undone).
    void keepCustomTopic(const RecommendedDeckTopic& topic);
    // The grid's card counts and states, after the cards changed.
    void refreshTopicRows();

    // ---- Productive practice ----
    QList<Card> advancedProductivePracticeCards() const;
    std::optional<Card> nextProductiveCard(bool advancedOnly, const std::optional<QUuid>& excluding) const;
    QList<Card> productivePracticeCards() const;
    std::optional<bool> submitVoiceRecall(const QUuid& cardID, const QString& transcript, bool expectsRussian,
                                          qint64 elapsedMilliseconds, const QDateTime& now);
    std::optional<bool> submitContextSentence(const QUuid& cardID, const QString& sentence,
                                              const QDateTime& now);

private:
    static QCoro::Task<void> runDeckGeneration(QPointer<LexorinViewModel> self,
                                               std::shared_ptr<RecommendedDeckGenerating> generator,
                                               RecommendedDeckTopic topic, qint64 wordCount,
                                               std::stop_token stop);
    // An offline deck is read from the shelf at once, less the words the learner has.
    void buildOfflineDeck(const RecommendedDeckTopic& topic);
    void setGenerationState(RecommendedDeckGenerationState state);
    void setPending(std::optional<RecommendedDeckTopic> topic, QList<RecommendedVocabularyEntry> entries);
    void setCustomTopics(QList<RecommendedDeckTopic> topics);
    // Cards in practice order: stage, correct recalls, last practice, then English.
    QList<Card> inPracticeOrder(QList<Card> cards) const;

    LexorinViewModel& m_viewModel;
    RecommendedDeckGenerationState m_generationState;
    std::optional<RecommendedDeckTopic> m_pendingTopic;
    QList<RecommendedVocabularyEntry> m_pendingEntries;
    QList<RecommendedDeckTopic> m_customTopics;
    TaskSlot m_generationTask;
    DeckTopicListModel m_topicsModel;
    VocabularyEntryListModel m_pendingEntriesModel;
};
