#include "RowLimitModel.h"

RowLimitModel::RowLimitModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void RowLimitModel::setSourceModel(QAbstractItemModel* source)
{
    for (const QMetaObject::Connection& connection : std::as_const(m_sourceConnections)) {
        disconnect(connection);
    }
    m_sourceConnections.clear();
    QSortFilterProxyModel::setSourceModel(source);
    if (!source) {
        return;
    }
    // Whether a row passes depends on its place, which inserting or removing rows above
    // it changes: the filter is applied afresh after every such change.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        m_sourceConnections.append(connect(source, signal, this, &RowLimitModel::invalidateRowsFilter));
    }
}

void RowLimitModel::setMaximumCount(int count)
{
    if (count == m_maximumCount) {
        return;
    }
    m_maximumCount = count;
    emit maximumCountChanged();
    invalidateRowsFilter();
}

bool RowLimitModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    return sourceRow < m_maximumCount;
}
