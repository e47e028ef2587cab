#pragma once

#include "TextSearchFilterModel.h"

// The marketplace grid as shown: the create card always, then the topics the search
// finds, and under "Мои" only the learner's own topics and those with cards.
class DeckTopicFilterModel : public TextSearchFilterModel {
    Q_OBJECT
    Q_PROPERTY(bool mineOnly READ mineOnly WRITE setMineOnly NOTIFY mineOnlyChanged)

public:
    explicit DeckTopicFilterModel(QObject* parent = nullptr);

    bool mineOnly() const { return m_mineOnly; }
    void setMineOnly(bool mineOnly);

signals:
    void mineOnlyChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_mineOnly = false;
};
