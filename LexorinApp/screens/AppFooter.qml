import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

// The status line: the undo offer, a toast or the hint; the sync state; the export.
ToolBar {
    id: footer
    implicitHeight: 42
    readonly property var sync: presenter.syncStatusFor(viewModel.syncState)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18

        RowLayout {
            visible: viewModel.deletionUndoTitle.length > 0
            SymbolImage { symbol: "trash.fill" }
            Label { objectName: "deletionUndoText"; text: viewModel.deletionUndoTitle; font.pixelSize: 12; opacity: 0.6 }
            Button {
                objectName: "undoDeletionButton"
                text: "Отменить"
                onClicked: viewModel.undoLastDeletion()
            }
            Shortcut {
                sequence: "Ctrl+Z"
                enabled: viewModel.deletionUndoTitle.length > 0
                onActivated: viewModel.undoLastDeletion()
            }
        }
        RowLayout {
            visible: viewModel.deletionUndoTitle.length === 0 && viewModel.toast.length > 0
            SymbolImage { symbol: "checkmark.circle.fill" }
            Label { objectName: "footerToast"; text: viewModel.toast; font.pixelSize: 12; opacity: 0.6 }
        }
        RowLayout {
            visible: viewModel.deletionUndoTitle.length === 0 && viewModel.toast.length === 0
            SymbolImage { symbol: "bolt.fill" }
            Label { objectName: "footerHint"; text: "Argos мгновенно → DeepL уточняет · " + settingsController.captureHotKey; font.pixelSize: 12; opacity: 0.6 }
        }

        Item { Layout.fillWidth: true }

        BusyIndicator {
            objectName: "syncSpinner"
            visible: viewModel.syncState === 1
            running: visible
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            ToolTip.text: footer.sync.tooltip || ""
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
            enabled: viewModel.cardCount > 0
            onClicked: exportDialog.open()
        }
    }

    FileDialog {
        id: exportDialog
        title: "Экспортировать колоду для Anki"
        fileMode: FileDialog.SaveFile
        nameFilters: ["Текст с табуляциями (*.tsv)"]
        onAccepted: viewModel.exportToFile(selectedFile)
    }
}
