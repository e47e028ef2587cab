import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Models
import Lexorin.Theme

// Checks a generated deck before anything is saved: the learner removes unwanted words, then
// imports the rest or cancels. Open while the view model holds a pending deck; however it
// closes, no pending deck is left behind.
Sheet {
    id: preview
    objectName: "recommendedDeckPreview"
    width: Math.min(680, parent ? parent.width - 20 : 680)
    height: Math.min(680, parent ? parent.height - 20 : 680)
    padding: Theme.sheetPadding
    closePolicy: Popup.CloseOnEscape

    readonly property var topic: viewModel.pendingRecommendedTopic
    readonly property int entryCount: viewModel.pendingEntriesModel.count
    readonly property bool pending: topic.id !== undefined
    property string searchText: ""

    TextSearchFilterModel {
        id: visibleEntries
        sourceModel: viewModel.pendingEntriesModel
        searchRoles: ["english", "russian"]
        searchText: preview.searchText
    }

    onPendingChanged: {
        if (pending) {
            searchText = ""
            open()
        } else {
            close()
        }
    }
    // Escape, Cancel or the window closing: the checked list is dropped (after an import
    // there is nothing left to drop).
    onClosed: if (pending) viewModel.discardPendingRecommendedDeck()

    contentItem: ColumnLayout {
        spacing: Theme.spacing
        RowLayout {
            spacing: Theme.spacing
            DeckCoverImage { Layout.preferredWidth: 68; Layout.preferredHeight: 68; topic: preview.topic }
            ColumnLayout {
                spacing: 3
                Label { text: "Проверьте колоду"; font.pixelSize: Theme.headlineSize; font.bold: true }
                Label {
                    objectName: "recommendedPreviewRemaining"
                    text: (preview.topic.title || "") + " · осталось " + presenter.wordCount(preview.entryCount)
                    opacity: 0.6
                }
            }
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "Удалите лишнее до добавления. Слова попадут в словарь только после подтверждения."
            opacity: 0.6
        }
        TextField {
            objectName: "recommendedPreviewSearch"
            Layout.fillWidth: true
            placeholderText: "Найти в предложенной колоде"
            text: preview.searchText
            onTextChanged: preview.searchText = text
        }
        ListView {
            objectName: "recommendedPreviewList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Theme.spacingMedium
            model: visibleEntries
            ScrollBar.vertical: ScrollBar {}
            delegate: RowLayout {
                id: entry
                required property string english
                required property string russian
                width: ListView.view.width
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 1
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        text: entry.english
                        font.weight: Font.DemiBold
                        color: Theme.text
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        text: entry.russian
                        color: Theme.text
                        opacity: 0.6
                    }
                }
                ToolButton {
                    objectName: "excludeRecommended-" + entry.english
                    icon.source: "image://symbol/minus.circle.fill"
                    icon.color: Theme.red
                    ToolTip.text: "Не добавлять это слово"
                    ToolTip.visible: hovered
                    onClicked: viewModel.removePendingEntry(entry.english, entry.russian)
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelRecommendedDeckImport"
                text: "Отмена"
                onClicked: preview.close()
            }
            Button {
                objectName: "confirmRecommendedDeckImport"
                text: "Добавить " + presenter.wordCount(preview.entryCount)
                icon.source: "image://symbol/plus.circle.fill"
                highlighted: true
                enabled: preview.entryCount > 0
                onClicked: {
                    viewModel.importPendingRecommendedDeck()
                    preview.close()
                }
            }
        }
    }
}
