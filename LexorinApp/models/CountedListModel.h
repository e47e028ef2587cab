#pragma once

#include <QAbstractListModel>

// A list model that tells QML how many rows it has (`count`), like QML's own models, so a
// screen can show an empty state or a number without walking the rows.
class CountedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit CountedListModel(QObject* parent = nullptr);
    int count() const { return rowCount(); }

signals:
    void countChanged();
};
