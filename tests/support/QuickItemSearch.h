#pragma once

#include <QQuickItem>
#include <QString>

// The item of the visual tree below root (root included) with this objectName, the
// identifier UI tests find controls by; nullptr when there is none.
inline QQuickItem* findQuickItem(QQuickItem* root, const QString& objectName)
{
    if (root->objectName() == objectName) {
        return root;
    }
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findQuickItem(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}
