/*
 * Emits countChanged after rows are inserted or removed and after a reset, so QML bindings on
 * count read rowCount again.
 */
#include "CountedListModel.h"

CountedListModel::CountedListModel(QObject* parent) : QAbstractListModel(parent)
{
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
        connect(this, signal, this, &CountedListModel::countChanged);
    }
    connect(this, &QAbstractItemModel::modelReset, this, &CountedListModel::countChanged);
}
