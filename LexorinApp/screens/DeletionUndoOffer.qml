import QtQuick
import QtQuick.Controls
import Lexorin.Theme
import QtQuick.Layouts

// The offer to undo the last deletion, while there is one: the title, the button
// "Отменить" and Ctrl+Z. The footer shows it, and so does the dictionary sheet, whose
// dimmed background covers the footer while it is open.
RowLayout {
    id: offer
    property string buttonName: "undoDeletionButton"
    property string titleName: "deletionUndoText"
    readonly property bool offered: viewModel.deletionUndoTitle.length > 0

    // For a text field's Keys.onPressed: Ctrl+Z undoes the deletion while one is
    // offered, although the field would take the key for its own text undo.
    function undoKey(event) {
        if (offer.offered && event.matches(StandardKey.Undo)) {
            viewModel.undoLastDeletion()
            event.accepted = true
        }
    }

    SymbolImage { symbol: "trash.fill" }
    Label {
        objectName: offer.titleName
        text: viewModel.deletionUndoTitle
        font.pixelSize: Theme.calloutSize
        opacity: 0.6
        elide: Text.ElideRight
        Layout.maximumWidth: 360
    }
    Button {
        objectName: offer.buttonName
        text: "Отменить"
        enabled: offer.offered
        onClicked: viewModel.undoLastDeletion()
    }
    Shortcut {
        sequence: "Ctrl+Z"
        enabled: offer.offered && offer.enabled
        onActivated: viewModel.undoLastDeletion()
    }
}
