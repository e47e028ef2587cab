#include "ReturnKeyClicks.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Set while a key is being delivered by one of the filters, so that the others let it
// through instead of delivering it again.
thread_local bool delivering = false;

bool isReturn(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// The button around the item that has the keyboard (the item itself, or a button whose
// content it is), or nullptr.
QQuickItem* focusedButton(QQuickWindow& window)
{
    for (QQuickItem* item = window.activeFocusItem(); item; item = item->parentItem()) {
        if (item->inherits("QQuickAbstractButton")) {
            return item;
        }
        if (item->activeFocusOnTab()) {
            return nullptr; // another control has the keyboard
        }
    }
    return nullptr;
}

void click(QQuickItem& button)
{
    if (button.property("checkable").toBool()) {
        // A picker's segment is chosen, a check box turned over, as a click would.
        if (button.property("checked").toBool() && button.property("autoExclusive").toBool()) {
            return;
        }
        QMetaObject::invokeMethod(&button, "toggle");
        QMetaObject::invokeMethod(&button, "toggled");
    }
    QMetaObject::invokeMethod(&button, "clicked");
}

} // namespace

bool ReturnKeyClicks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || delivering) {
        return false;
    }
    auto* window = qobject_cast<QQuickWindow*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!window || !isReturn(*key)) {
        return false;
    }
    QQuickItem* button = focusedButton(*window);
    if (!button || !button->isEnabled()) {
        return false;
    }
    // The controls first: the key reaches the focused item and its parents as usual.
    delivering = true;
    key->setAccepted(false);
    QCoreApplication::sendEvent(window, key);
    delivering = false;
    if (!key->isAccepted() && button->isEnabled() && button->isVisible()) {
        click(*button);
    }
    return true; // delivered here, once
}
