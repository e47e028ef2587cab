import QtQuick
import QtQuick.Controls
import Lexorin.Theme
import QtQuick.Layouts

// Corrects one card's translation. Return saves, Escape cancels; the sheet stays open
// when saving fails (the footer shows why).
Sheet {
    id: editor
    objectName: "translationEditor"
    width: 440
    height: 250
    padding: Theme.sheetPadding
    closePolicy: Popup.CloseOnEscape

    property var card: ({})
    readonly property bool canSave: translationField.text.trim().length > 0

    function openFor(chosen) {
        card = chosen
        translationField.text = chosen.russian
        open()
        translationField.forceActiveFocus()
    }
    function save() {
        if (canSave && viewModel.updateTranslationOfCard(card.id, translationField.text)) {
            close()
        }
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacingWide
        ColumnLayout {
            spacing: Theme.spacingTight
            Label { text: "Изменить перевод"; font.pixelSize: Theme.headlineSize; font.bold: true }
            Label { text: editor.card.english || ""; font.pixelSize: Theme.subheadlineSize; font.weight: Font.DemiBold }
        }
        FieldTextArea {
            id: translationField
            objectName: "editTranslationInput"
            Layout.fillWidth: true
            Layout.minimumHeight: 2 * 24
            Layout.maximumHeight: 8 * 24
            placeholderText: "Перевод на русский"
            wrapMode: TextEdit.Wrap
            Keys.onReturnPressed: event => { editor.save(); event.accepted = true }
            Keys.onEnterPressed: event => { editor.save(); event.accepted = true }
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Item { Layout.fillWidth: true }
            Button {
                objectName: "cancelEditedTranslationButton"
                text: "Отмена"
                onClicked: editor.close()
            }
            Button {
                objectName: "saveEditedTranslationButton"
                text: "Сохранить"
                highlighted: true
                enabled: editor.canSave
                onClicked: editor.save()
            }
        }
    }
}
