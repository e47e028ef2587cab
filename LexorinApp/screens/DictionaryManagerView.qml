import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Models
import Lexorin.Theme

// Every card, searchable: correct a translation, delete one card, or select many and
// delete them at once. A deletion can be undone from the sheet itself (its dimmed
// background covers the main window's footer).
Sheet {
    id: sheet
    objectName: "dictionarySheet"
    width: 520
    height: 520
    padding: Theme.margin

    property string searchText: ""
    property bool selectionMode: false
    property var selectedIDs: []

    // Cards whose English or Russian holds the search text (case ignored).
    TextSearchFilterModel {
        id: foundCards
        sourceModel: viewModel.cardsModel
        searchRoles: ["english", "russian"]
        searchText: sheet.searchText
    }

    function toggleSelection(id) {
        const index = selectedIDs.indexOf(id)
        selectedIDs = index >= 0 ? selectedIDs.filter(selected => selected !== id) : selectedIDs.concat([id])
    }

    onAboutToShow: {
        searchField.text = ""
        selectionMode = false
        selectedIDs = []
    }
    // The sheet opens ready to search: typing goes straight into its search field.
    onOpened: searchField.forceActiveFocus(Qt.TabFocusReason)

    contentItem: ColumnLayout {
        spacing: Theme.spacing

        RowLayout {
            Label { text: "Мой словарь"; font.pixelSize: Theme.headlineSize; font.bold: true }
            Label { objectName: "dictionaryCardCount"; text: viewModel.cardCount; opacity: 0.6 }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "dictionarySelectionModeButton"
                text: sheet.selectionMode ? "Готово с выбором" : "Выбрать"
                onClicked: {
                    sheet.selectionMode = !sheet.selectionMode
                    if (!sheet.selectionMode)
                        sheet.selectedIDs = []
                }
            }
            Button {
                objectName: "dictionaryDoneButton"
                text: "Готово"
                highlighted: true
                onClicked: sheet.close()
            }
        }

        DeletionUndoOffer {
            id: undoOffer
            visible: offered
            buttonName: "dictionaryUndoDeletionButton"
            titleName: "dictionaryDeletionUndoText"
        }

        TextField {
            id: searchField
            objectName: "dictionarySearchInput"
            Layout.fillWidth: true
            placeholderText: "Найти слово или перевод"
            onTextChanged: sheet.searchText = text
            onAccepted: sheet.close()
            Keys.onPressed: event => undoOffer.undoKey(event)
        }

        RowLayout {
            visible: sheet.selectionMode
            Button {
                objectName: "selectFoundCardsButton"
                text: "Выбрать найденные"
                onClicked: sheet.selectedIDs = foundCards.values("cardID")
            }
            Label { objectName: "selectedCardCount"; text: "Выбрано: " + sheet.selectedIDs.length; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
            Item { Layout.fillWidth: true }
            TintedButton {
                objectName: "deleteSelectedCardsButton"
                text: "Удалить " + sheet.selectedIDs.length
                tint: Theme.red
                enabled: sheet.selectedIDs.length > 0
                onClicked: {
                    viewModel.deleteCardsWithIDs(sheet.selectedIDs)
                    sheet.selectedIDs = []
                }
            }
        }

        ColumnLayout {
            objectName: "dictionaryEmptyState"
            visible: foundCards.count === 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            Item { Layout.fillHeight: true }
            SymbolImage { Layout.alignment: Qt.AlignHCenter; width: 32; height: 32; symbol: "text.magnifyingglass" }
            Label { Layout.alignment: Qt.AlignHCenter; text: "Слова не найдены"; font.pixelSize: Theme.titleSize; font.bold: true }
            Item { Layout.fillHeight: true }
        }

        ListView {
            objectName: "dictionaryList"
            visible: foundCards.count > 0
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // A search replaces the rows shown at once: the rows drawn are recycled, not rebuilt.
            reuseItems: true
            model: foundCards
            delegate: RowLayout {
                id: row
                required property string cardID
                required property string english
                required property string russian
                width: ListView.view.width
                spacing: Theme.spacingMedium
                // A row whose card went (deleted, or filtered out by the search) waits in the
                // view's pool still "hovered": its tooltips must not stay on screen.
                property bool pooled: false
                ListView.onPooled: pooled = true
                ListView.onReused: pooled = false
                // Made only while cards are being selected: a row is built at every key of a search.
                Loader {
                    active: sheet.selectionMode
                    visible: active
                    sourceComponent: ToolButton {
                        objectName: "selectCard-" + row.cardID
                        readonly property bool selected: sheet.selectedIDs.indexOf(row.cardID) >= 0
                        icon.source: "image://symbol/" + (selected ? "checkmark.circle.fill" : "circle")
                        Accessible.name: selected ? "Снять выбор" : "Выбрать " + row.english
                        onClicked: sheet.toggleSelection(row.cardID)
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Layout.topMargin: Theme.spacingTight
                    Layout.bottomMargin: Theme.spacingTight
                    Label { text: row.english; font.weight: Font.DemiBold }
                    Label { text: row.russian; opacity: 0.6 }
                }
                Item { Layout.fillWidth: true }
                ToolButton {
                    objectName: "editCard-" + row.cardID
                    icon.source: "image://symbol/pencil"
                    icon.color: Theme.secondaryText
                    Accessible.name: "Изменить перевод для " + row.english
                    ToolTip.text: "Изменить перевод"
                    ToolTip.visible: hovered && !row.pooled
                    onClicked: editor.openFor({ id: row.cardID, english: row.english, russian: row.russian })
                }
                ToolButton {
                    objectName: "deleteCard-" + row.cardID
                    icon.source: "image://symbol/trash"
                    icon.color: Theme.secondaryText
                    ToolTip.text: "Удалить слово"
                    ToolTip.visible: hovered && !row.pooled
                    onClicked: viewModel.deleteCardWithID(row.cardID)
                }
            }
        }
    }

    TranslationEditorView { id: editor }
}
