#pragma once

#include "CountedListModel.h"

#include <QHash>
#include <QList>

// A list model over records that carry a key (a card's identity, a topic's id). A new
// list is applied row by row: rows whose key is gone are removed, new rows are
// inserted where they belong, and kept rows whose record changed announce exactly the
// roles that changed. Views keep their delegates, scroll position and selection.
// Only a reordering of kept rows, which the lists here never do, resets the model.
template <typename Record, typename Key> class KeyedListModel : public CountedListModel {
public:
    using CountedListModel::CountedListModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_records.size());
    }
    const QList<Record>& records() const { return m_records; }

    void setRecords(const QList<Record>& records)
    {
        QHash<Key, qsizetype> newRows;
        newRows.reserve(records.size());
        for (qsizetype row = 0; row < records.size(); ++row) {
            newRows.insert(keyOf(records[row]), row);
        }
        if (newRows.size() != records.size()) { // a repeated key: no row identity to keep
            reset(records);
            return;
        }
        if (m_records.isEmpty()) {
            if (!records.isEmpty()) { // one insertion, sharing the caller's list
                beginInsertRows({}, 0, int(records.size() - 1));
                m_records = records;
                endInsertRows();
            }
            return;
        }
        removeRowsMissingFrom(newRows);
        // The kept rows must be in the new list's order; then every record of the new
        // list either is the next kept row or is new.
        qsizetype previous = -1;
        for (const Record& record : std::as_const(m_records)) {
            const qsizetype row = newRows.value(keyOf(record));
            if (row < previous) {
                reset(records);
                return;
            }
            previous = row;
        }
        qsizetype kept = 0;
        for (qsizetype row = 0; row < records.size();) {
            if (kept < m_records.size() && keyOf(m_records[kept]) == keyOf(records[row])) {
                const QList<int> roles = changedRoles(m_records[kept], records[row]);
                m_records[kept] = records[row];
                if (!roles.isEmpty()) {
                    const QModelIndex changed = index(int(kept));
                    emit dataChanged(changed, changed, roles);
                }
                ++kept;
                ++row;
                continue;
            }
            qsizetype end = row + 1; // the run of new records up to the next kept one
            while (end < records.size() &&
                   (kept >= m_records.size() || keyOf(m_records[kept]) != keyOf(records[end]))) {
                ++end;
            }
            beginInsertRows({}, int(kept), int(kept + end - row - 1));
            m_records.insert(kept, end - row, Record());
            std::copy(records.begin() + row, records.begin() + end, m_records.begin() + kept);
            endInsertRows();
            kept += end - row;
            row = end;
        }
    }

protected:
    virtual Key keyOf(const Record& record) const = 0;
    // The roles whose values differ between two records with the same key.
    virtual QList<int> changedRoles(const Record& before, const Record& after) const = 0;

    const Record* recordAt(const QModelIndex& index) const
    {
        return index.isValid() && index.row() < m_records.size() ? &m_records[index.row()] : nullptr;
    }

private:
    void reset(const QList<Record>& records)
    {
        beginResetModel();
        m_records = records;
        endResetModel();
    }

    void removeRowsMissingFrom(const QHash<Key, qsizetype>& newRows)
    {
        for (qsizetype last = m_records.size() - 1; last >= 0;) {
            if (newRows.contains(keyOf(m_records[last]))) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !newRows.contains(keyOf(m_records[first - 1]))) {
                --first;
            }
            beginRemoveRows({}, int(first), int(last));
            m_records.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }
    }

    QList<Record> m_records;
};
