/*
 * Filters the deck marketplace grid. The create card always passes, and the mine-only switch hides
 * built-in topics that have no cards. Every other row goes on to the base class's text search over
 * title, subtitle and focus.
 */
#include "DeckTopicFilterModel.h"

#include "DeckTopicListModel.h"

DeckTopicFilterModel::DeckTopicFilterModel(QObject* parent) : TextSearchFilterModel(parent)
{
    setSearchRoles({QStringLiteral("title"), QStringLiteral("subtitle"), QStringLiteral("generationFocus")});
    // "Мои" depends on card counts, which change in place.
    setDynamicSortFilter(true);
}

void DeckTopicFilterModel::setMineOnly(bool mineOnly)
{
    if (mineOnly == m_mineOnly) {
        return;
    }
    m_mineOnly = mineOnly;
    emit mineOnlyChanged();
    // refilter applies the filter afresh to every row in one step.
    refilter();
}

bool DeckTopicFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex row = sourceModel()->index(sourceRow, 0, sourceParent);
    if (row.data(DeckTopicListModel::IsCreateCardRole).toBool()) {
        return true;
    }
    // Example: while mineOnly is set, a built-in topic with cardCount 0 is hidden, but a custom
    // topic with 0 cards stays.
    if (m_mineOnly && !row.data(DeckTopicListModel::IsCustomRole).toBool() &&
        row.data(DeckTopicListModel::CardCountRole).toInt() < 1) {
        return false;
    }
    return TextSearchFilterModel::filterAcceptsRow(sourceRow, sourceParent);
}
