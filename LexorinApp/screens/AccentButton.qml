import QtQuick
import QtQuick.Controls
import Lexorin.Theme

// The prominent button in the brand orange (or another `fill`): lighter under the
// pointer, darker while pressed, faded while disabled, ringed when reached from the
// keyboard. Its content draws in `foreground`.
Button {
    id: accentButton
    property color fill: Theme.accent
    readonly property bool brandOrange: fill === Theme.accent
    readonly property color foreground: enabled ? Theme.onAccent : Theme.onAccentDisabled
    palette.buttonText: foreground
    icon.color: foreground
    background: Rectangle {
        radius: Theme.radiusButton
        color: !accentButton.enabled ? (accentButton.brandOrange ? Theme.accentDisabled : Qt.alpha(accentButton.fill, 0.45))
             : accentButton.down ? (accentButton.brandOrange ? Theme.accentPressed : Qt.darker(accentButton.fill, 1.15))
             : accentButton.hovered ? Qt.lighter(accentButton.fill, 1.08) : accentButton.fill
        FocusRing { control: accentButton; baseRadius: Theme.radiusButton }
    }
}
