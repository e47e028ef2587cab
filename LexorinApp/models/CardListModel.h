#pragma once

#include "KeyedListModel.h"
#include "store/Card.h"

// Cards as a list for the screens (the dictionary, the recent cards, the due cards), in
// the order the view model keeps them. Updated row by row from the view model's cards.
class CardListModel : public KeyedListModel<Card, QUuid> {
    Q_OBJECT

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the identity as upper-case UUID text, as the operations take it
        EnglishRole,               // the English text
        RussianRole,               // the Russian text
        CreatedAtRole,             // when the card was made (UTC)
        NextReviewAtRole,          // when it is due next (UTC)
        IntervalDaysRole,          // the current review interval in days
        RepetitionsRole,           // successful reviews in a row
        DeckIDsRole,               // the topic decks it belongs to
        StageRole,                 // its active-vocabulary stage (0 passive, 1 building, 2 active)
        ProgressRole,              // its progress towards active vocabulary, 0 to 1
    };
    Q_ENUM(Role)

    explicit CardListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QUuid keyOf(const Card& card) const override { return card.id; }
    QList<int> changedRoles(const Card& before, const Card& after) const override;
};
