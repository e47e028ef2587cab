/*
 * Serves the marketplace rows to QML through named roles, taking topic fields from the embedded
 * RecommendedDeckTopic and state fields from the row itself. changedRoles lets setRecords announce
 * only the roles that differ, for example a new card count or a generation that starts.
 */
#include "DeckTopicListModel.h"

DeckTopicListModel::DeckTopicListModel(QObject* parent) : KeyedListModel(parent) {}

QVariant DeckTopicListModel::data(const QModelIndex& index, int role) const
{
    // A null record, from an invalid index or a row past the end, gives an empty QVariant.
    const DeckTopicRow* row = recordAt(index);
    if (!row) {
        return {};
    }
    switch (Role(role)) {
    case IdRole:
        // The create card's empty id is also its key, so the list holds at most one row with an
        // empty id, or setRecords falls back to a reset.
        return row->topic.id;
    case TitleRole:
        return row->topic.title;
    case SubtitleRole:
        return row->topic.subtitle;
    case SystemImageRole:
        return row->topic.systemImage;
    case GenerationFocusRole:
        return row->topic.generationFocus;
    case IsCreateCardRole:
        return row->isCreateCard;
    case IsCustomRole:
        return row->isCustom;
    case CardCountRole:
        return row->cardCount;
    case GeneratingRole:
        return row->generating;
    case FailureRole:
        return row->failure;
    case IsOfflineRole:
        return row->isOffline;
    case NeedsCodexRole:
        return row->needsCodex;
    }
    // Roles outside the enum give an empty QVariant.
    return {};
}

QHash<int, QByteArray> DeckTopicListModel::roleNames() const
{
    return {{IdRole, "topicID"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {SystemImageRole, "systemImage"},
            {GenerationFocusRole, "generationFocus"},
            {IsCreateCardRole, "isCreateCard"},
            {IsCustomRole, "isCustom"},
            {CardCountRole, "cardCount"},
            {GeneratingRole, "generating"},
            {FailureRole, "failure"},
            {IsOfflineRole, "isOffline"},
            {NeedsCodexRole, "needsCodex"}};
}

// IdRole is not compared, since records reach here only when their topic ids, their keys, are
// equal.
QList<int> DeckTopicListModel::changedRoles(const DeckTopicRow& before, const DeckTopicRow& after) const
{
    QList<int> roles;
    const auto note = [&roles](bool changed, int role) {
        if (changed) {
            roles.append(role);
        }
    };
    note(before.topic.title != after.topic.title, TitleRole);
    note(before.topic.subtitle != after.topic.subtitle, SubtitleRole);
    note(before.topic.systemImage != after.topic.systemImage, SystemImageRole);
    note(before.topic.generationFocus != after.topic.generationFocus, GenerationFocusRole);
    note(before.isCustom != after.isCustom, IsCustomRole);
    note(before.cardCount != after.cardCount, CardCountRole);
    note(before.generating != after.generating, GeneratingRole);
    note(before.failure != after.failure, FailureRole);
    note(before.isOffline != after.isOffline, IsOfflineRole);
    note(before.needsCodex != after.needsCodex, NeedsCodexRole);
    return roles;
}
