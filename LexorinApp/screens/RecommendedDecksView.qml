import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Models
import Lexorin.Theme

// The "Колоды" tab: the built-in topics, the offline decks and the learner's own, filtered
// and searched, each with its generate, study and delete buttons. Without Codex the
// offline decks come first and what only Codex can make says so and cannot be pressed.
Item {
    id: decks
    objectName: "recommendedDecksView"

    property string searchText: ""
    property int filter: 0 // 0: "Все", 1: "Мои"

    // The create card, then the topics the search finds (under "Мои", only the learner's
    // own and those with cards).
    DeckTopicFilterModel {
        id: shownTopics
        sourceModel: viewModel.deckTopicsModel
        searchText: decks.searchText
        mineOnly: decks.filter === 1
    }

    signal createCustomDeckRequested()

    ColumnLayout {
        anchors.fill: parent
        spacing: Theme.spacing

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                RowLayout {
                    SymbolImage { width: 20; height: 20; symbol: "square.grid.2x2.fill"; tone: "purple" }
                    Label { text: "Каталог колод"; font.pixelSize: Theme.headlineSize; font.bold: true }
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.WordWrap
                    objectName: "deckCatalogSummary"
                    text: viewModel.codexAvailable
                          ? "30 тем и своя AI‑колода от Codex, а также офлайн-колоды из встроенного словаря. "
                            + "До импорта вы увидите и сможете убрать любые слова."
                          : "Codex не найден: офлайн-колоды из встроенного словаря работают без него и стоят первыми. "
                            + "Темы с пометкой «Нужен Codex» и своя AI‑колода откроются, когда Codex будет установлен."
                    font.pixelSize: Theme.calloutSize
                    opacity: 0.6
                }
            }
            Label {
                objectName: "deckTopicCount"
                Layout.alignment: Qt.AlignTop
                text: presenter.count(viewModel.deckTopicCount, "тема", "темы", "тем")
                color: Theme.purple
                font.pixelSize: Theme.calloutSize
                leftPadding: Theme.spacingSmall
                rightPadding: Theme.spacingSmall
                topPadding: 3
                bottomPadding: 3
                background: Rectangle { radius: height / 2; color: Theme.purpleBadge }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacingMedium
            TextField {
                objectName: "recommendedDeckSearch"
                Layout.fillWidth: true
                placeholderText: "Найти тему"
                text: decks.searchText
                onTextChanged: decks.searchText = text
            }
            SegmentedControl {
                objectName: "deckFilterPicker"
                Layout.preferredWidth: 180
                titles: ["Все", "Мои"]
                segmentNames: ["deckFilterAll", "deckFilterMine"]
                currentIndex: decks.filter
                onChosen: index => decks.filter = index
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
            // Room for the cover, a title of two lines, two lines of subtitle, two lines of
            // a failure and the button.
            cellHeight: 306
            model: shownTopics
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                id: cell
                required property string topicID
                required property string title
                required property string subtitle
                required property string systemImage
                required property bool isCreateCard
                required property int cardCount
                required property bool generating
                required property string failure
                required property bool isOffline
                required property bool needsCodex
                // What the cover needs of the topic.
                readonly property var topic: ({ id: cell.topicID, systemImage: cell.systemImage })
                readonly property int count: cardCount
                width: grid.cellWidth
                height: grid.cellHeight
                objectName: isCreateCard ? "createCustomDeckCardCell" : "recommendedDeck-" + cell.topicID

                Rectangle {
                    anchors.fill: parent
                    anchors.rightMargin: 14
                    anchors.bottomMargin: 14
                    radius: Theme.radiusLarge
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.outline

                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: Theme.spacing
                        spacing: Theme.spacingSmall

                        // The create card.
                        AbstractButton {
                            id: createCard
                            objectName: "createCustomDeckCard"
                            visible: cell.isCreateCard
                            // Only Codex writes an own deck.
                            enabled: !cell.needsCodex
                            opacity: enabled ? 1 : 0.55
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            onClicked: decks.createCustomDeckRequested()
                            background: Rectangle {
                                radius: Theme.radiusButton
                                color: createCard.down ? Theme.controlPressed
                                     : createCard.hovered ? Theme.controlHover : Theme.none
                                FocusRing { control: createCard; baseRadius: Theme.radiusButton }
                            }
                            contentItem: ColumnLayout {
                                spacing: Theme.spacingSmall
                                DeckCoverImage {
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 112
                                    topic: ({ systemImage: "sparkles.rectangle.stack.fill" })
                                }
                                Label { text: "Создать свою тему"; font.bold: true; font.pixelSize: Theme.subheadlineSize }
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.WordWrap
                                    text: "Опишите цель — AI предложит 50–100 слов"
                                    font.pixelSize: Theme.calloutSize
                                    opacity: 0.6
                                }
                                Item { Layout.fillHeight: true }
                                RowLayout {
                                    SymbolImage {
                                        symbol: cell.needsCodex ? "exclamationmark.triangle.fill" : "plus.circle.fill"
                                        tone: cell.needsCodex ? "orange" : "purple"
                                    }
                                    Label {
                                        objectName: "createCustomDeckAction"
                                        text: cell.needsCodex ? "Нужен Codex" : "Сгенерировать"
                                        color: cell.needsCodex ? Theme.orange : Theme.purple
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }

                        // A topic card.
                        ColumnLayout {
                            visible: !cell.isCreateCard
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            spacing: 6
                            DeckCoverImage {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 112
                                topic: cell.topic
                                // Made from the bundled dictionary: no service, no account.
                                Label {
                                    objectName: "deckOfflineBadge-" + cell.topicID
                                    visible: cell.isOffline
                                    anchors.left: parent.left
                                    anchors.top: parent.top
                                    anchors.margins: Theme.spacingSmall
                                    text: "Офлайн"
                                    color: Theme.onAccent
                                    font.pixelSize: Theme.caption2Size
                                    font.weight: Font.DemiBold
                                    leftPadding: 7
                                    rightPadding: 7
                                    topPadding: 2
                                    bottomPadding: 2
                                    background: Rectangle { radius: height / 2; color: Theme.scrim }
                                }
                                Label {
                                    objectName: "deckCardCount-" + cell.topicID
                                    visible: cell.count > 0
                                    anchors.right: parent.right
                                    anchors.bottom: parent.bottom
                                    anchors.margins: Theme.spacingSmall
                                    text: presenter.wordCount(cell.count)
                                    color: Theme.onAccent
                                    font.pixelSize: Theme.caption2Size
                                    leftPadding: 7
                                    rightPadding: 7
                                    topPadding: 2
                                    bottomPadding: 2
                                    background: Rectangle { radius: height / 2; color: Theme.scrim }
                                }
                            }
                            // Long titles ("Сервисы, производительность и надёжность") wrap.
                            Label {
                                objectName: "deckTitle-" + cell.topicID
                                text: cell.title
                                font.bold: true
                                font.pixelSize: Theme.subheadlineSize
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            // Room for two whole lines on every card (a fixed height below
                            // two lines' cut the second line off with an ellipsis).
                            Label {
                                id: subtitle
                                objectName: "deckSubtitle-" + cell.topicID
                                Layout.fillWidth: true
                                Layout.preferredHeight: 2 * subtitleMetrics.height
                                verticalAlignment: Text.AlignTop
                                wrapMode: Text.WordWrap
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                text: cell.subtitle
                                font.pixelSize: Theme.calloutSize
                                opacity: 0.6
                                FontMetrics { id: subtitleMetrics; font: subtitle.font }
                            }
                            // Two lines at most, so the button below stays on the card; the
                            // whole reason shows on hover.
                            Label {
                                objectName: "deckFailure-" + cell.topicID
                                visible: cell.failure.length > 0
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                text: cell.failure
                                color: Theme.orange
                                font.pixelSize: Theme.caption2Size
                                HoverHandler { id: failureHover }
                                ToolTip.text: cell.failure
                                ToolTip.visible: failureHover.hovered && truncated
                            }
                            Item { Layout.fillHeight: true }
                            RowLayout {
                                Layout.fillWidth: true
                                visible: cell.count > 0
                                Button {
                                    objectName: "studyRecommendedDeck-" + cell.topicID
                                    Layout.fillWidth: true
                                    text: "Учить"
                                    icon.source: "image://symbol/play.fill"
                                    highlighted: true
                                    onClicked: viewModel.startReviewOfDeck(cell.topicID)
                                }
                                ToolButton {
                                    objectName: "deleteDeck-" + cell.topicID
                                    icon.source: "image://symbol/trash.fill"
                                    icon.color: Theme.red
                                    ToolTip.text: "Удалить всю колоду сразу"
                                    ToolTip.visible: hovered
                                    Accessible.name: "Удалить колоду " + (cell.title)
                                    onClicked: viewModel.deleteDeckWithID(cell.topicID)
                                }
                            }
                            AccentButton {
                                id: buildButton
                                objectName: "buildRecommendedDeck-" + cell.topicID
                                visible: cell.count === 0
                                Layout.fillWidth: true
                                enabled: !cell.generating && !cell.needsCodex
                                text: cell.needsCodex ? "Нужен Codex" : "Добавить"
                                icon.source: cell.generating || cell.needsCodex ? "" : "image://symbol/plus"
                                fill: Theme.purple
                                pressedFill: Qt.darker(Theme.purple, 1.15)
                                disabledFill: Qt.alpha(Theme.purple, 0.45)
                                onClicked: viewModel.buildRecommendedDeckForTopic(cell.topicID, 50)
                                Spinner {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    running: cell.generating
                                    visible: cell.generating
                                    tone: "onAccent"
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
