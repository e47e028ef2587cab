import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme
import Lexorin.Voice

// The "Игры" tab: the hub (active-vocabulary progress, the three stage counters and the
// four game cards) or, once a card is chosen, that game's screen.
Item {
    id: tab
    property string selectedGame: ""
    // The settings window, where a transcription server can be set.
    signal settingsRequested()

    // Which engine judges answers, and whether Russian can be heard: read again each time
    // the hub shows (the settings may have changed).
    SpeechRecognitionController { id: judge }
    property string judgeDescription: ""
    property bool hearsRussian: true
    function refreshJudge() {
        judgeDescription = judge.judgeDescription()
        hearsRussian = judge.recognises("ru-RU")
    }
    Component.onCompleted: refreshJudge()
    onVisibleChanged: if (visible) refreshJudge()
    onSelectedGameChanged: if (selectedGame === "") refreshJudge()

    component Counter: ColumnLayout {
        property alias value: number.text
        property string caption
        property color tint
        spacing: 2
        Label {
            id: number
            objectName: parent.objectName + "Value"
            font.pixelSize: Theme.headlineSize
            font.bold: true
            font.family: "monospace"
            color: parent.tint
        }
        Label { text: parent.caption; font.pixelSize: Theme.captionSize; color: Theme.secondaryText }
    }

    ScrollView {
        id: hub
        objectName: "activeVocabularyView"
        anchors.fill: parent
        visible: tab.selectedGame === ""
        contentWidth: availableWidth

        ColumnLayout {
            width: hub.availableWidth
            spacing: Theme.spacingLarge

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    Label {
                        text: "Speaking & Listening Lab"
                        font.pixelSize: Theme.titleSize
                        font.bold: true
                    }
                    Label {
                        text: "Только голос и слух — никаких письменных упражнений"
                        font.pixelSize: Theme.captionSize
                        color: Theme.secondaryText
                    }
                }
                Item { Layout.fillWidth: true }
                Label {
                    objectName: "activeVocabularyPercent"
                    text: Math.floor(viewModel.activeVocabularyProgress * 100 + 1e-9) + "%"
                    font.pixelSize: Theme.titleSize
                    font.bold: true
                    font.family: "monospace"
                    color: Theme.green
                }
            }

            ProgressLine {
                objectName: "activeVocabularyProgressBar"
                Layout.fillWidth: true
                value: viewModel.activeVocabularyProgress
                fill: Theme.green
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 28
                Counter {
                    objectName: "passiveVocabularyCount"
                    value: viewModel.passiveVocabularyCount
                    caption: "пассивных"
                    tint: Theme.secondaryText
                }
                Counter {
                    objectName: "buildingVocabularyCount"
                    value: viewModel.buildingVocabularyCount
                    caption: "активируются"
                    tint: Theme.orange
                }
                Counter {
                    objectName: "activeVocabularyCount"
                    value: viewModel.activeVocabularyCount
                    caption: "активных"
                    tint: Theme.green
                }
                Item { Layout.fillWidth: true }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                SymbolImage { width: 14; height: 14; symbol: "waveform"; tone: "secondary" }
                Label {
                    objectName: "activeGamesJudge"
                    Layout.fillWidth: true
                    text: tab.judgeDescription
                    wrapMode: Text.WordWrap
                    font.pixelSize: Theme.captionSize
                    color: Theme.secondaryText
                }
                Button {
                    objectName: "activeGamesSettingsButton"
                    text: "Настройки"
                    flat: true
                    onClicked: tab.settingsRequested()
                }
            }

            GridLayout {
                objectName: "activeGameGrid"
                visible: viewModel.cardCount > 0
                Layout.fillWidth: true
                columns: Math.max(1, Math.floor((hub.availableWidth + 12) / (260 + 12)))
                columnSpacing: 12
                rowSpacing: 12
                Repeater {
                    model: voiceGames
                    delegate: AbstractButton {
                        id: gameCard
                        required property var modelData
                        objectName: "activeGame-" + modelData.rawValue
                        Accessible.name: modelData.title
                        Layout.fillWidth: true
                        Layout.minimumWidth: 260
                        Layout.minimumHeight: 160
                        padding: 14
                        onClicked: tab.selectedGame = modelData.rawValue
                        background: Rectangle {
                            radius: Theme.radiusPanel
                            color: gameCard.down ? Theme.controlPressed : gameCard.hovered ? Theme.panel : Theme.surface
                            border.width: 1
                            border.color: gameCard.hovered ? Theme.strongOutline : Theme.outline
                            FocusRing { control: gameCard; baseRadius: Theme.radiusPanel }
                        }
                        contentItem: ColumnLayout {
                            spacing: 6
                            RowLayout {
                                Item {
                                    implicitWidth: 45
                                    implicitHeight: 45
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: Theme.radiusBox
                                        color: Theme[gameCard.modelData.colour]
                                        opacity: 0.15
                                    }
                                    SymbolImage {
                                        anchors.centerIn: parent
                                        width: 24
                                        height: 24
                                        symbol: gameCard.modelData.symbol
                                        tone: gameCard.modelData.colour
                                    }
                                }
                                Item { Layout.fillWidth: true }
                                SymbolImage { symbol: "chevron.right" }
                            }
                            Label {
                                text: gameCard.modelData.title
                                font.pixelSize: Theme.bodySize + 2
                                font.bold: true
                            }
                            Label {
                                Layout.fillWidth: true
                                text: gameCard.modelData.subtitle
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.captionSize
                                color: Theme.secondaryText
                            }
                            Label {
                                objectName: "activeGameNeeds-" + gameCard.modelData.rawValue
                                visible: text !== ""
                                Layout.fillWidth: true
                                text: gameCard.modelData.rawValue === "meaning" && !tab.hearsRussian
                                      ? "Нужен сервер распознавания речи для русского — адрес в настройках"
                                      : ""
                                wrapMode: Text.WordWrap
                                font.pixelSize: Theme.caption2Size
                                color: Theme.orange
                            }
                            Item { Layout.fillHeight: true }
                            RowLayout {
                                spacing: Theme.spacingTight
                                SymbolImage { width: 12; height: 12; symbol: "waveform"; tone: gameCard.modelData.colour }
                                Label {
                                    text: gameCard.modelData.category
                                    font.pixelSize: Theme.caption2Size
                                    font.weight: Font.DemiBold
                                    color: Theme[gameCard.modelData.colour]
                                }
                            }
                        }
                    }
                }
            }

            Rectangle {
                objectName: "activeGamesEmptyState"
                visible: viewModel.cardCount === 0
                Layout.fillWidth: true
                Layout.minimumHeight: 300
                radius: Theme.radiusPanel
                color: Theme.surface
                border.width: 1
                border.color: Theme.outline
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: Theme.spacingSmall
                    SymbolImage { Layout.alignment: Qt.AlignHCenter; width: 40; height: 40; symbol: "mic.slash" }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Сначала добавьте слова"
                        font.pixelSize: Theme.titleSize
                        font.bold: true
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Игры используют карточки из вашего словаря."
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }

    Loader {
        id: game
        anchors.fill: parent
        active: tab.selectedGame !== ""
        // Scrolls in a short window, so the controls under the exercise stay reachable.
        sourceComponent: ScrollView {
            id: gameScroll
            contentWidth: availableWidth
            VoicePracticeGameView {
                width: gameScroll.availableWidth
                height: Math.max(gameScroll.availableHeight, implicitHeight)
                compact: gameScroll.availableHeight < 480
                game: tab.selectedGame
                onCloseRequested: tab.selectedGame = ""
                onSettingsRequested: tab.settingsRequested()
            }
        }
    }
}
