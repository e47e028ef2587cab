import QtQuick
import Lexorin.Theme

// The background of a card: a rounded surface outlined at 8 % of the text colour. With
// `control` set (a card that acts as a button), it lightens under the pointer, darkens
// while pressed and shows the focus ring.
Rectangle {
    property Item control: null
    readonly property bool hovered: control !== null && control.hovered === true
    readonly property bool pressed: control !== null && control.down === true
    radius: Theme.radiusCard
    color: pressed ? Theme.controlPressed : hovered ? Theme.controlHover : Theme.surface
    border.width: 1
    border.color: hovered ? Theme.strongOutline : Theme.outline
    FocusRing { control: parent.control; baseRadius: Theme.radiusCard }
}
