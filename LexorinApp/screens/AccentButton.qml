import QtQuick
import QtQuick.Controls
import Lexorin.Theme

// The prominent button in the brand orange (or another `fill` with its own pressed and
// disabled shades): lighter under the pointer, darker while pressed, faded while
// disabled, ringed when reached from the keyboard. Its content draws in `foreground`.
Button {
    id: accentButton
    property color fill: Theme.accent
    property color pressedFill: Theme.accentPressed
    property color disabledFill: Theme.accentDisabled
    readonly property color foreground: enabled ? Theme.onAccent : Theme.onAccentDisabled
    palette.buttonText: foreground
    icon.color: foreground
    background: Rectangle {
        radius: Theme.radiusButton
        color: !accentButton.enabled ? accentButton.disabledFill
             : accentButton.down ? accentButton.pressedFill
             : accentButton.hovered ? Qt.lighter(accentButton.fill, 1.08) : accentButton.fill
        FocusRing { control: accentButton; baseRadius: Theme.radiusButton }
    }
}
