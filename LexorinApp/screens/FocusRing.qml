import QtQuick
import Lexorin.Theme

// The keyboard focus ring around a control that draws its own background: put it inside
// that background. It shows only for focus reached from the keyboard.
Rectangle {
    property Item control
    property real baseRadius: 0
    anchors.fill: parent
    anchors.margins: -3
    radius: baseRadius + 3
    color: Theme.none
    border.width: Theme.focusWidth
    border.color: Theme.focus
    visible: control !== null && (control.visualFocus === undefined ? control.activeFocus : control.visualFocus)
}
