import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme

// Describes a topic of the learner's own; the deck it generates opens in the preview.
Sheet {
    id: generator
    objectName: "customDeckGenerator"
    width: 520
    padding: 22
    closePolicy: Popup.CloseOnEscape

    property int wordCount: 50
    readonly property bool canGenerate: titleField.text.trim().length > 0 && focusField.text.trim().length > 0
    // The topic this sheet asked for; the sheet follows its generation: it stays open while
    // the deck is made, shows why it could not be made (keeping what the learner typed, to
    // try again), and closes when the deck opens in the preview.
    property string askedTopicID: ""
    readonly property var generation: viewModel.recommendedDeckGenerationState
    readonly property bool ours: askedTopicID.length > 0 && generation.topicID === askedTopicID
    // The generation's kinds: 0 idle, 1 loading, 2 ready, 3 failed.
    readonly property bool generating: ours && generation.kind === 1
    readonly property string failure: ours && generation.kind === 3 ? generation.message : ""

    // The deck is made: the preview takes over. (A generator that answers at once has made
    // it before createCustomDeck returns, so this runs after the ask as well.)
    function followGeneration() {
        if (ours && generation.kind === 2) {
            askedTopicID = ""
            titleField.text = ""
            focusField.text = ""
            wordCount = 50
            generator.close()
        }
    }
    onGenerationChanged: followGeneration()
    onAboutToShow: titleField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: Theme.spacingWide
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 3
                Label { text: "Своя AI‑колода"; font.pixelSize: Theme.headlineSize; font.bold: true }
                Label { text: "Вы сначала увидите весь список и сможете удалить лишнее."; opacity: 0.6 }
            }
            Item { Layout.fillWidth: true }
            Button { text: "Закрыть"; onClicked: generator.close() }
        }
        TextField {
            id: titleField
            objectName: "customDeckTitleInput"
            Layout.fillWidth: true
            placeholderText: "Название, например English for fintech"
        }
        FieldTextArea {
            id: focusField
            objectName: "customDeckFocusInput"
            Layout.fillWidth: true
            // Grows from four to seven lines.
            Layout.preferredHeight: Math.min(Math.max(contentHeight, 4 * font.pixelSize * 1.4),
                                             7 * font.pixelSize * 1.4) + topPadding + bottomPadding
            wrapMode: TextEdit.Wrap
            placeholderText: "Что включить: ситуации, уровень, профессия, цели"
            // The outline turns to the focus colour while the field has the keyboard.
            background: Rectangle {
                radius: Theme.radiusControl
                color: Theme.surface
                border.width: focusField.activeFocus ? Theme.focusWidth : 1
                border.color: focusField.activeFocus ? Theme.focus : Theme.strongOutline
            }
        }
        RowLayout {
            Label { text: "Размер" }
            SegmentedControl {
                objectName: "customDeckSizePicker"
                Layout.fillWidth: true
                readonly property var sizes: [50, 75, 100]
                titles: sizes.map(size => presenter.wordCount(size))
                segmentNames: sizes.map(size => "customDeckSize" + size)
                currentIndex: sizes.indexOf(generator.wordCount)
                onChosen: index => generator.wordCount = sizes[index]
            }
        }
        Label {
            objectName: "customDeckFailure"
            Layout.fillWidth: true
            visible: generator.failure.length > 0
            text: generator.failure
            color: Theme.orange
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "generateCustomDeckButton"
            Layout.fillWidth: true
            text: generator.generating ? "AI составляет колоду…" : "Предложить " + presenter.wordCount(generator.wordCount)
            icon.source: generator.generating ? "" : "image://symbol/sparkles"
            highlighted: true
            enabled: generator.canGenerate && !generator.generating
            onClicked: {
                viewModel.createCustomDeck(titleField.text, focusField.text, generator.wordCount)
                generator.askedTopicID = viewModel.recommendedDeckGenerationState.topicID
                generator.followGeneration()
            }
            Spinner {
                anchors.left: parent.left
                anchors.leftMargin: Theme.spacingLarge
                anchors.verticalCenter: parent.verticalCenter
                running: generator.generating
                visible: generator.generating
            }
        }
    }
}
