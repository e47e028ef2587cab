#pragma once

#include <QSortFilterProxyModel>

// The first `maximumCount` rows of its source (the five recent cards of the add tab).
class RowLimitModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(int maximumCount READ maximumCount WRITE setMaximumCount NOTIFY maximumCountChanged)

public:
    explicit RowLimitModel(QObject* parent = nullptr);

    int maximumCount() const { return m_maximumCount; }
    void setMaximumCount(int count);
    void setSourceModel(QAbstractItemModel* source) override;

signals:
    void maximumCountChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_maximumCount = 0;
    QList<QMetaObject::Connection> m_sourceConnections;
};
