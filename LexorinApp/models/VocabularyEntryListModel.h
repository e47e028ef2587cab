#pragma once

#include "KeyedListModel.h"
#include "store/RecommendedVocabularyEntry.h"

// The words of a generated deck under review before its import, in the generator's order.
class VocabularyEntryListModel : public KeyedListModel<RecommendedVocabularyEntry, QString> {
    Q_OBJECT

public:
    enum Role {
        EnglishRole = Qt::UserRole + 1, // the English text
        RussianRole,                    // the Russian text
    };
    Q_ENUM(Role)

    explicit VocabularyEntryListModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    // Both texts: a generated deck never repeats an English term, but a key must be unique
    // for the rows to keep their identity, and the whole entry is.
    QString keyOf(const RecommendedVocabularyEntry& entry) const override
    {
        return entry.english + QChar(u'\t') + entry.russian;
    }
    QList<int> changedRoles(const RecommendedVocabularyEntry&,
                            const RecommendedVocabularyEntry&) const override
    {
        return {}; // the key is the whole entry
    }
};
