import QtQuick
import QtQuick.Controls
import Lexorin.Theme

// A modal sheet over the main window: centred on a raised, rounded and outlined panel,
// with the window behind it dimmed.
Dialog {
    modal: true
    anchors.centerIn: Overlay.overlay
    padding: Theme.sheetPadding
    background: Rectangle {
        radius: Theme.radiusPanel
        color: Theme.raised
        border.width: 1
        border.color: Theme.outline
    }
    Overlay.modal: Rectangle { color: Theme.sheetDim }
}
