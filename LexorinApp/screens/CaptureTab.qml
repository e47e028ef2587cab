import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Models
import Lexorin.Theme

// The "Добавить" tab: type a word, see its translation arrive, correct it, save it.
ColumnLayout {
    id: tab
    objectName: "captureTab"
    spacing: Theme.spacingLarge
    property alias englishField: englishField
    readonly property bool englishEmpty: viewModel.english.trim().length === 0
    readonly property bool russianEmpty: viewModel.russian.trim().length === 0
    readonly property var status: presenter.translationStatusFor(viewModel.translationState.kind,
                                                                   viewModel.translationState.message,
                                                                   viewModel.translatedByAI)
    signal manageRequested()

    // While a deletion can be undone, Ctrl+Z undoes it even from a text field, which
    // would otherwise take the key for its own text undo.
    function undoDeletionKey(event) {
        if (viewModel.deletionUndoTitle.length > 0 && event.matches(StandardKey.Undo)) {
            viewModel.undoLastDeletion()
            event.accepted = true
        }
    }

    component CardFrame: CardBackground {
        Layout.fillWidth: true
    }

    CardFrame {
        implicitHeight: englishColumn.implicitHeight + 30
        ColumnLayout {
            id: englishColumn
            anchors.fill: parent
            anchors.margins: Theme.spacingLarge
            spacing: 7
            Label {
                text: "АНГЛИЙСКОЕ СЛОВО ИЛИ ФРАЗА"
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
                opacity: 0.6
            }
            TextField {
                id: englishField
                objectName: "englishInput"
                Layout.fillWidth: true
                placeholderText: "Например, bewildered"
                font.pixelSize: Theme.englishFieldSize
                font.weight: Font.DemiBold
                text: viewModel.english
                onTextEdited: {
                    viewModel.english = text
                    viewModel.englishChanged()
                }
                onAccepted: viewModel.translateNow()
                Keys.onPressed: event => tab.undoDeletionKey(event)
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.minimumHeight: 20
        SymbolImage {
            objectName: "translationStatusIcon"
            symbol: tab.status.symbol
            tone: tab.status.tone
        }
        Label {
            objectName: "translationStatusText"
            Layout.fillWidth: true
            text: tab.status.text
            color: tab.status.tone === "green" || tab.status.tone === "orange" ? Theme[tab.status.tone]
                 : Theme.secondaryText
            font.pixelSize: Theme.calloutSize
            wrapMode: Text.WordWrap
            maximumLineCount: 2
        }
        TintedButton {
            objectName: "mainAITranslateButton"
            text: "AI"
            icon.source: "image://symbol/sparkles"
            tint: Theme.purple
            enabled: !tab.englishEmpty
                     && !(viewModel.translationState.kind === 1 && viewModel.translatedByAI)
            ToolTip.text: "Перевести именно с помощью AI"
            ToolTip.visible: hovered
            onClicked: viewModel.translateWithAI()
        }
    }

    CardFrame {
        implicitHeight: russianColumn.implicitHeight + 30
        ColumnLayout {
            id: russianColumn
            anchors.fill: parent
            anchors.margins: Theme.spacingLarge
            spacing: 7
            Label {
                text: "ПЕРЕВОД — МОЖНО ИСПРАВИТЬ"
                font.pixelSize: Theme.captionSize
                font.weight: Font.DemiBold
                opacity: 0.6
            }
            ModelTextArea {
                id: russianField
                objectName: "russianInput"
                Layout.fillWidth: true
                Layout.minimumHeight: 2 * 26
                Layout.maximumHeight: 6 * 26
                placeholderText: "Перевод появится здесь"
                font.pixelSize: Theme.russianFieldSize
                font.weight: Font.Medium
                wrapMode: TextEdit.Wrap
                modelText: viewModel.russian
                onEdited: text => viewModel.updateRussianManually(text)
                Keys.onPressed: event => tab.undoDeletionKey(event)
            }
        }
    }

    AccentButton {
        id: saveButton
        objectName: "saveCardButton"
        Layout.fillWidth: true
        Layout.minimumHeight: 42
        enabled: !tab.englishEmpty && !tab.russianEmpty
        text: "Сохранить карточку"
        leftPadding: 14
        rightPadding: 14
        contentItem: RowLayout {
            SymbolImage { symbol: "plus.circle.fill"; tone: "onAccent" }
            Label { text: saveButton.text; font.weight: Font.DemiBold; color: saveButton.foreground }
            Item { Layout.fillWidth: true }
            Label {
                text: "Ctrl+Enter"
                font.family: "monospace"
                font.pixelSize: Theme.captionSize
                opacity: 0.7
                color: saveButton.foreground
            }
        }
        onClicked: tab.save()
    }
    // Only while the add tab is the one shown.
    Shortcut {
        sequences: ["Ctrl+Return", "Ctrl+Enter"]
        enabled: tab.visible && saveButton.enabled
        onActivated: tab.save()
    }
    // Saved: the next word is typed into the English field, wherever the cursor was.
    function save() {
        if (viewModel.saveCapturedCard()) {
            englishField.forceActiveFocus()
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Theme.spacingSmall
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Недавние"; font.pixelSize: Theme.calloutSize; font.weight: Font.DemiBold }
            Item { Layout.fillWidth: true }
            Label { objectName: "recentCardCount"; text: presenter.cardCount(viewModel.cardCount); font.pixelSize: Theme.captionSize }
            Button {
                objectName: "manageDictionaryButton"
                text: "Управлять"
                flat: true
                onClicked: tab.manageRequested()
            }
        }
        Label {
            objectName: "recentCardsPlaceholder"
            visible: viewModel.cardCount === 0
            Layout.fillWidth: true
            Layout.topMargin: 17
            Layout.bottomMargin: 17
            horizontalAlignment: Text.AlignHCenter
            text: "Первая карточка появится здесь"
            opacity: 0.6
        }
        Repeater {
            model: RowLimitModel { sourceModel: viewModel.cardsModel; maximumCount: 5 }
            delegate: RowLayout {
                required property int index
                required property string english
                required property string russian
                objectName: "recentCardRow" + index
                Layout.fillWidth: true
                Label { text: english; font.weight: Font.Medium; elide: Text.ElideRight }
                Item { Layout.fillWidth: true }
                Label { text: russian; opacity: 0.6; elide: Text.ElideRight }
            }
        }
    }

    Item { Layout.fillHeight: true }
}
