#pragma once

#include "KeyedListModel.h"
#include "store/RecommendedDeckTopic.h"

// One cell of the deck marketplace: the card that creates an own topic, or a topic with
// its number of cards and the state of a generation for it.
struct DeckTopicRow {
    RecommendedDeckTopic topic; // empty for the create card
    bool isCreateCard = false;
    bool isCustom = false;
    int cardCount = 0;
    bool generating = false;
    QString failure;         // why the last generation for this topic failed; empty otherwise
    bool isOffline = false;  // a deck of the offline shelf: made without any service
    bool needsCodex = false; // only the Codex tool can make it, and it is not installed

    friend bool operator==(const DeckTopicRow&, const DeckTopicRow&) = default;
};

// The marketplace grid: the create card first, then the built-in topics and the offline
// shelf (the offline decks first while Codex is missing), then the
// learner's own. A new card count or generation state changes only its topic's row.
class DeckTopicListModel : public KeyedListModel<DeckTopicRow, QString> {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the topic's id (empty for the create card)
        TitleRole,                 // the title
        SubtitleRole,              // the line under the title
        SystemImageRole,           // the symbol of its cover
        GenerationFocusRole,       // what its words are about
        IsCreateCardRole,          // the card that creates an own topic
        IsCustomRole,              // one of the learner's own topics
        CardCountRole,             // how many of the deck's cards hold this topic
        GeneratingRole,            // a deck for this topic is being generated
        FailureRole,               // why the last generation failed, or empty
        IsOfflineRole,             // a deck of the offline shelf
        NeedsCodexRole,            // only Codex can make it, and it is not installed
    };
    Q_ENUM(Role)

    explicit DeckTopicListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Topics whose title, subtitle or focus holds a text, as the search sees them.
    static QList<int> searchRoles() { return {TitleRole, SubtitleRole, GenerationFocusRole}; }

protected:
    QString keyOf(const DeckTopicRow& row) const override { return row.topic.id; }
    QList<int> changedRoles(const DeckTopicRow& before, const DeckTopicRow& after) const override;
};
