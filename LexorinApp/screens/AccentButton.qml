import QtQuick
import QtQuick.Controls
import Lexorin.Theme

// The prominent button in the brand orange: lighter under the pointer, darker while
// pressed, faded while disabled, ringed when reached from the keyboard. Its content
// draws in `foreground`.
Button {
    id: accentButton
    readonly property color foreground: enabled ? Theme.onAccent : Theme.onAccentDisabled
    palette.buttonText: foreground
    background: Rectangle {
        radius: Theme.radiusButton
        color: !accentButton.enabled ? Theme.accentDisabled
             : accentButton.down ? Theme.accentPressed
             : accentButton.hovered ? Qt.lighter(Theme.accent, 1.08) : Theme.accent
        FocusRing { control: accentButton; baseRadius: Theme.radiusButton }
    }
}
