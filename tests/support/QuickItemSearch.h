#pragma once

#include <QQuickItem>
#include <QQuickWindow>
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

// The top of a window's tree: above its content item, so an application window's header
// and footer are in it too.
inline QQuickItem* windowRoot(const QQuickWindow& window)
{
    QQuickItem* root = window.contentItem();
    while (root->parentItem()) {
        root = root->parentItem();
    }
    return root;
}
