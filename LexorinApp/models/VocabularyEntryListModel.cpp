/*
 * Serves a generated deck's entries to QML as English and Russian roles. Any other role, or an
 * index outside the list, gives an empty QVariant.
 */
#include "VocabularyEntryListModel.h"

VocabularyEntryListModel::VocabularyEntryListModel(QObject* parent) : KeyedListModel(parent) {}

QVariant VocabularyEntryListModel::data(const QModelIndex& index, int role) const
{
    const RecommendedVocabularyEntry* entry = recordAt(index);
    if (!entry) {
        return {};
    }
    // Only two roles exist, and both are part of the key, so a changed entry arrives as a removal
    // plus an insertion.
    switch (Role(role)) {
    case EnglishRole:
        return entry->english;
    case RussianRole:
        return entry->russian;
    }
    return {};
}

QHash<int, QByteArray> VocabularyEntryListModel::roleNames() const
{
    return {{EnglishRole, "english"}, {RussianRole, "russian"}};
}
