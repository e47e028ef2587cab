import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "TextSearch.js" as TextSearch

// The "Колоды" tab: the built-in topics and the learner's own, filtered and searched, each
// with its generate, study and delete buttons.
Item {
    id: decks
    objectName: "recommendedDecksView"

    property string searchText: ""
    property int filter: 0 // 0: "Все", 1: "Мои"

    // The number of cards of each deck, by topic id.
    readonly property var deckCounts: {
        const counts = {}
        for (const card of viewModel.cards) {
            for (const id of card.deckIDs) {
                counts[id] = (counts[id] || 0) + 1
            }
        }
        return counts
    }
    readonly property var filteredTopics: TextSearch.matching(
        viewModel.allDeckTopics.filter(topic => filter === 0 || (deckCounts[topic.id] || 0) > 0
                                                || topic.id.startsWith("custom-")),
        searchText, ["title", "subtitle", "generationFocus"])
    readonly property var generation: viewModel.recommendedDeckGenerationState

    signal createCustomDeckRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                RowLayout {
                    SymbolImage { width: 20; height: 20; symbol: "square.grid.2x2.fill"; tone: "purple" }
                    Label { text: "Marketplace колод"; font.pixelSize: 20; font.bold: true }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    text: "30 готовых тем или своя AI‑колода. До импорта вы увидите и сможете убрать любые слова."
                    font.pixelSize: 12
                    opacity: 0.6
                }
            }
            Label {
                objectName: "deckTopicCount"
                Layout.alignment: Qt.AlignTop
                text: viewModel.allDeckTopics.length + " тем"
                color: "#8a3ffc"
                font.pixelSize: 12
                leftPadding: 8
                rightPadding: 8
                topPadding: 3
                bottomPadding: 3
                background: Rectangle { radius: height / 2; color: Qt.rgba(0.54, 0.25, 0.99, 0.12) }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            TextField {
                objectName: "recommendedDeckSearch"
                Layout.fillWidth: true
                placeholderText: "Найти тему"
                text: decks.searchText
                onTextChanged: decks.searchText = text
            }
            TabBar {
                objectName: "deckFilterPicker"
                Layout.preferredWidth: 180
                currentIndex: decks.filter
                onCurrentIndexChanged: decks.filter = currentIndex
                TabButton { objectName: "deckFilterAll"; text: "Все" }
                TabButton { objectName: "deckFilterMine"; text: "Мои" }
            }
        }

        GridView {
            id: grid
            objectName: "recommendedDeckGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // Columns of 235 to 280 points with 14 between them.
            readonly property int columns: Math.max(1, Math.floor((width + 14) / (235 + 14)))
            cellWidth: Math.floor(width / columns)
            cellHeight: 272
            model: [{ create: true }].concat(decks.filteredTopics)
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                id: cell
                required property var modelData
                readonly property var topic: modelData
                readonly property int count: modelData.create ? 0 : (decks.deckCounts[modelData.id] || 0)
                readonly property bool generating: !modelData.create && decks.generation.kind === 1
                                                   && decks.generation.topicID === modelData.id
                readonly property string failure: !modelData.create && decks.generation.kind === 3
                                                  && decks.generation.topicID === modelData.id
                                                  ? decks.generation.message : ""
                width: grid.cellWidth
                height: grid.cellHeight
                objectName: modelData.create ? "createCustomDeckCardCell" : "recommendedDeck-" + modelData.id

                Rectangle {
                    anchors.fill: parent
                    anchors.rightMargin: 14
                    anchors.bottomMargin: 14
                    radius: 14
                    color: palette.base
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.08)

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8

                        // The create card.
                        AbstractButton {
                            objectName: "createCustomDeckCard"
                            visible: cell.topic.create === true
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            onClicked: decks.createCustomDeckRequested()
                            contentItem: ColumnLayout {
                                spacing: 8
                                DeckCoverImage {
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 112
                                    topic: ({ systemImage: "sparkles.rectangle.stack.fill" })
                                }
                                Label { text: "Создать свою тему"; font.bold: true; font.pixelSize: 15 }
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.WordWrap
                                    text: "Опишите цель — AI предложит 50–100 слов"
                                    font.pixelSize: 12
                                    opacity: 0.6
                                }
                                Item { Layout.fillHeight: true }
                                RowLayout {
                                    SymbolImage { symbol: "plus.circle.fill"; tone: "purple" }
                                    Label { text: "Сгенерировать"; color: "#8a3ffc"; font.weight: Font.DemiBold }
                                }
                            }
                        }

                        // A topic card.
                        ColumnLayout {
                            visible: cell.topic.create !== true
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            spacing: 6
                            DeckCoverImage {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 112
                                topic: cell.topic
                                Label {
                                    objectName: "deckCardCount-" + (cell.topic.id || "")
                                    visible: cell.count > 0
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    anchors.margins: 8
                                    text: cell.count + " слов"
                                    color: "white"
                                    font.pixelSize: 10
                                    leftPadding: 7
                                    rightPadding: 7
                                    topPadding: 2
                                    bottomPadding: 2
                                    background: Rectangle { radius: height / 2; color: Qt.rgba(0, 0, 0, 0.58) }
                                }
                            }
                            Label { text: cell.topic.title || ""; font.bold: true; font.pixelSize: 15; elide: Text.ElideRight; Layout.fillWidth: true }
                            Label {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 32
                                verticalAlignment: Text.AlignTop
                                wrapMode: Text.WordWrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                text: cell.topic.subtitle || ""
                                font.pixelSize: 12
                                opacity: 0.6
                            }
                            Label {
                                objectName: "deckFailure-" + (cell.topic.id || "")
                                visible: cell.failure.length > 0
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: cell.failure
                                color: "#d9770b"
                                font.pixelSize: 10
                            }
                            Item { Layout.fillHeight: true }
                            RowLayout {
                                Layout.fillWidth: true
                                visible: cell.count > 0
                                Button {
                                    objectName: "studyRecommendedDeck-" + (cell.topic.id || "")
                                    Layout.fillWidth: true
                                    text: "Учить"
                                    icon.source: "image://symbol/play.fill"
                                    highlighted: true
                                    onClicked: viewModel.startReviewOfDeck(cell.topic.id)
                                }
                                ToolButton {
                                    objectName: "deleteDeck-" + (cell.topic.id || "")
                                    icon.source: "image://symbol/trash.fill"
                                    icon.color: "#d32f2f"
                                    ToolTip.text: "Удалить всю колоду сразу"
                                    ToolTip.visible: hovered
                                    Accessible.name: "Удалить колоду " + (cell.topic.title || "")
                                    onClicked: viewModel.deleteDeckWithID(cell.topic.id)
                                }
                            }
                            Button {
                                id: buildButton
                                objectName: "buildRecommendedDeck-" + (cell.topic.id || "")
                                visible: cell.count === 0
                                Layout.fillWidth: true
                                enabled: !cell.generating
                                text: "Добавить"
                                icon.source: cell.generating ? "" : "image://symbol/plus"
                                palette.button: "#8a3ffc"
                                palette.buttonText: "white"
                                onClicked: viewModel.buildRecommendedDeckForTopic(cell.topic.id, 50)
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    running: cell.generating
                                    visible: cell.generating
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
