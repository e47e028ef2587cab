import QtQuick
import QtQuick.Controls

// A bordered button whose text and symbol are drawn in a tint (purple for the AI
// buttons, red for a destructive one), faded while the button is disabled so the two
// states never look alike.
Button {
    id: button
    property color tint
    readonly property color shownTint: enabled ? tint : Qt.hsla(tint.hslHue, tint.hslSaturation, tint.hslLightness, 0.35)
    palette.buttonText: shownTint
    icon.color: shownTint
}
