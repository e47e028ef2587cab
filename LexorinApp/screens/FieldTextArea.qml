import QtQuick
import QtQuick.Controls

// A text area that Tab and Shift+Tab leave, like every other field: a tab character has
// no place in a translation or a prompt, and a field that swallows Tab traps a learner
// who works from the keyboard.
TextArea {
    id: area
    Keys.onTabPressed: event => {
        area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
        event.accepted = true
    }
    Keys.onBacktabPressed: event => {
        area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        event.accepted = true
    }
}
