import QtQuick
import QtQuick.Controls
import Lexorin.Theme
import QtQuick.Layouts

// The status line: the undo offer, a toast or the hint; the sync state; the export.
ToolBar {
    id: footer
    implicitHeight: 42
    readonly property var sync: presenter.syncStatusFor(viewModel.syncState)
    readonly property bool undoOffered: viewModel.deletionUndoTitle.length > 0
    readonly property bool toastShown: !undoOffered && viewModel.toast.length > 0

    // One notice of the three, in the same place: it fades in when it is shown and out
    // when another takes its place, and only the one shown takes clicks and keys.
    component Notice: RowLayout {
        property bool shown
        anchors.verticalCenter: parent.verticalCenter
        enabled: shown
        visible: shown || opacity > 0
        opacity: shown ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.margin
        anchors.rightMargin: Theme.margin

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Notice {
                shown: footer.undoOffered
                DeletionUndoOffer {}
            }
            Notice {
                shown: footer.toastShown
                SymbolImage { symbol: "checkmark.circle.fill" }
                Label { objectName: "footerToast"; text: viewModel.toast; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
            }
            Notice {
                shown: !footer.undoOffered && !footer.toastShown
                SymbolImage { symbol: "bolt.fill" }
                Label { objectName: "footerHint"; text: "Словарь мгновенно → DeepL уточняет · " + settingsController.captureHotKey; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
            }
        }

        Spinner {
            objectName: "syncSpinner"
            visible: viewModel.syncState === 1
            running: visible
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            HoverHandler { id: spinnerHover }
            ToolTip.text: footer.sync.tooltip || ""
            ToolTip.visible: spinnerHover.hovered
        }
        SymbolImage {
            objectName: "syncStatusIcon"
            visible: footer.sync.symbol !== undefined
            symbol: footer.sync.symbol || ""
            tone: footer.sync.tone || "secondary"
            HoverHandler { id: syncHover }
            ToolTip.text: footer.sync.tooltip || ""
            ToolTip.visible: syncHover.hovered
        }

        Button {
            objectName: "exportButton"
            text: "Экспорт в Anki"
            flat: true
            font.pixelSize: Theme.calloutSize
            font.weight: Font.Medium
            enabled: viewModel.cardCount > 0
            // The save dialog is the application's own (a file dialog of the desktop).
            onClicked: viewModel.exportDeck()
        }
    }
}
