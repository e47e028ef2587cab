import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Voice
import Lexorin.Theme

// The "Повтор" tab: recall the translation, reveal it (Space), grade the recall (1-4).
Item {
    id: review
    objectName: "reviewSessionView"
    focus: true

    readonly property bool active: visible
    readonly property var card: viewModel.dueCount > 0 ? viewModel.currentReviewCard : null
    readonly property bool showsAnswer: viewModel.reviewShowsAnswer
    readonly property var grades: [
        { title: "Не вспомнил", key: "1", color: Theme.red },
        { title: "С трудом", key: "2", color: Theme.orange },
        { title: "Вспомнил", key: "3", color: Theme.blue },
        { title: "Легко", key: "4", color: Theme.green }
    ]

    onActiveChanged: {
        if (active) {
            viewModel.startReviewSession()
            review.forceActiveFocus()
        } else {
            speech.stopSpeaking()
        }
    }
    // Created when its tab is first shown: a session starts at once.
    Component.onCompleted: {
        if (active) {
            viewModel.startReviewSession()
            review.forceActiveFocus()
        }
    }

    SpeechPlaybackController { id: speech }

    function speakAloud(text) {
        speech.speak(text, settingsController.englishVoiceLocale || "en-US")
    }

    function reveal() {
        viewModel.reviewShowsAnswer = true
        viewModel.generateReviewExamples()
    }

    Shortcut {
        sequence: "Space"
        enabled: review.active && review.card !== null && !review.showsAnswer
        onActivated: review.reveal()
    }
    Repeater {
        model: 4
        Item {
            Shortcut {
                sequence: String(index + 1)
                enabled: review.active && review.card !== null && review.showsAnswer
                onActivated: viewModel.rateWith(index)
            }
        }
    }

    component KeyCap: Label {
        font.family: "monospace"
        font.pixelSize: Theme.caption2Size
        font.weight: Font.DemiBold
        leftPadding: 6
        rightPadding: 6
        topPadding: 2
        bottomPadding: 2
        background: Rectangle { radius: Theme.radiusSmall; color: Theme.progressTrack }
    }

    // A grade button: tinted by its colour, stronger under the pointer, stronger still and
    // slightly smaller while pressed, ringed when reached from the keyboard.
    component ReviewRatingButton: AbstractButton {
        id: ratingButton
        property color color
        scale: down ? 0.97 : 1.0
        focusPolicy: Qt.StrongFocus
        background: Rectangle {
            radius: Theme.radiusBox
            color: Qt.alpha(ratingButton.color, ratingButton.down ? 0.18 : ratingButton.hovered ? 0.13 : 0.08)
            border.width: 1
            border.color: Qt.alpha(ratingButton.color, ratingButton.down ? 0.65 : ratingButton.hovered ? 0.45 : 0.28)
            FocusRing { control: ratingButton; baseRadius: Theme.radiusBox }
        }
    }

    // The answer enters with a short fade and rise.
    onShowsAnswerChanged: if (showsAnswer) answerEntrance.restart()
    ParallelAnimation {
        id: answerEntrance
        NumberAnimation { target: russianText; property: "opacity"; from: 0; to: 0.75; duration: 180; easing.type: Easing.InOutQuad }
        NumberAnimation { target: russianRise; property: "y"; from: 12; to: 0; duration: 180; easing.type: Easing.InOutQuad }
    }

    ScrollView {
        anchors.fill: parent
        visible: review.card !== null
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 7
                RowLayout {
                    visible: viewModel.activeReviewDeckTitle.length > 0
                    SymbolImage { symbol: "books.vertical.fill"; tone: "purple" }
                    Label {
                        objectName: "reviewDeckTitle"
                        text: viewModel.activeReviewDeckTitle
                        color: Theme.purple
                        font.pixelSize: Theme.calloutSize
                        font.weight: Font.DemiBold
                    }
                }
                RowLayout {
                    SymbolImage { symbol: "brain.head.profile" }
                    Label {
                        objectName: "reviewPosition"
                        text: "Карточка " + viewModel.currentReviewPosition + " из " + viewModel.reviewSessionTotal
                        font.weight: Font.DemiBold
                    }
                    Item { Layout.fillWidth: true }
                    Label { objectName: "reviewRemaining"; text: "осталось " + viewModel.dueCount; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
                }
                ProgressLine {
                    objectName: "reviewProgress"
                    Layout.fillWidth: true
                    value: Math.min(viewModel.reviewProgress, 1)
                }
            }

            Rectangle {
                objectName: "reviewCard"
                Layout.fillWidth: true
                Layout.minimumHeight: review.showsAnswer ? 215 : 235
                implicitHeight: cardColumn.implicitHeight + 24
                radius: Theme.radiusLarge
                color: Theme.surface
                border.width: 1
                border.color: Theme.outline
                ColumnLayout {
                    id: cardColumn
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 13
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: review.showsAnswer ? "СЛОВО" : "ВСПОМНИТЕ ПЕРЕВОД"
                        font.pixelSize: Theme.captionSize
                        font.weight: Font.DemiBold
                        opacity: 0.6
                    }
                    Label {
                        objectName: "reviewEnglish"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: review.card ? review.card.english : ""
                        font.pixelSize: Theme.reviewTermSize
                        font.bold: true
                    }
                    Label {
                        visible: !review.showsAnswer
                        Layout.alignment: Qt.AlignHCenter
                        text: "Попробуйте ответить за 10 секунд"
                        font.pixelSize: Theme.calloutSize
                        opacity: 0.6
                    }
                    Rectangle {
                        visible: review.showsAnswer
                        Layout.alignment: Qt.AlignHCenter
                        width: 130
                        height: 1
                        color: Theme.divider
                    }
                    Label {
                        id: russianText
                        objectName: "reviewRussian"
                        visible: review.showsAnswer
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: review.card ? review.card.russian : ""
                        font.pixelSize: Theme.reviewAnswerSize
                        font.weight: Font.Medium
                        opacity: 0.75
                        transform: Translate { id: russianRise }
                    }
                }
            }

            AccentButton {
                id: revealButton
                objectName: "revealAnswerButton"
                visible: !review.showsAnswer
                Layout.fillWidth: true
                Layout.minimumHeight: 44
                text: "Показать перевод"
                leftPadding: 14
                rightPadding: 14
                contentItem: RowLayout {
                    SymbolImage { symbol: "eye.fill"; tone: "onAccent" }
                    Label { text: revealButton.text; color: Theme.onAccent; font.weight: Font.DemiBold }
                    Item { Layout.fillWidth: true }
                    KeyCap { text: "Space"; color: Theme.onAccent }
                }
                onClicked: review.reveal()
            }

            ColumnLayout {
                visible: review.showsAnswer
                Layout.fillWidth: true
                spacing: 9
                Label { text: "Насколько легко вы вспомнили перевод?"; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 7
                    Repeater {
                        model: review.grades
                        ReviewRatingButton {
                            objectName: "reviewRating" + index
                            color: modelData.color
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1 // four equal buttons, whatever their texts
                            Layout.minimumHeight: 64
                            contentItem: ColumnLayout {
                                spacing: 3
                                Label {
                                    objectName: "reviewIntervalPreview" + index
                                    Layout.alignment: Qt.AlignHCenter
                                    text: review.card ? viewModel.intervalPreviewForRating(index) : ""
                                    color: modelData.color
                                    font.pixelSize: Theme.captionSize
                                    font.weight: Font.DemiBold
                                }
                                Label {
                                    Layout.alignment: Qt.AlignHCenter
                                    text: modelData.title
                                    font.pixelSize: Theme.calloutSize
                                    font.weight: Font.Medium
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 10
                                }
                                KeyCap { Layout.alignment: Qt.AlignHCenter; text: modelData.key }
                            }
                            onClicked: viewModel.rateWith(index)
                        }
                    }
                }

                Rectangle {
                    objectName: "reviewExamplesSection"
                    Layout.fillWidth: true
                    implicitHeight: examplesColumn.implicitHeight + 20
                    radius: Theme.radiusBox
                    color: Theme.surface
                    border.width: 1
                    border.color: Theme.outline
                    readonly property int state: viewModel.exampleGenerationState.kind
                    ColumnLayout {
                        id: examplesColumn
                        anchors.fill: parent
                        anchors.margins: Theme.spacingMedium
                        Button {
                            objectName: "createReviewExamplesButton"
                            visible: parent.parent.state === 0
                            text: "Создать 3 примера"
                            onClicked: viewModel.generateReviewExamples()
                        }
                        RowLayout {
                            objectName: "reviewExamplesLoading"
                            visible: parent.parent.state === 1
                            Spinner { running: parent.visible; Layout.preferredWidth: 18; Layout.preferredHeight: 18 }
                            Label {
                                text: viewModel.codexAvailable ? "Генерирую 3 примера из вашего контекста…"
                                                               : "Ищу примеры в офлайн-словаре…"
                                font.weight: Font.DemiBold
                            }
                        }
                        ColumnLayout {
                            visible: parent.parent.state === 2
                            Layout.fillWidth: true
                            RowLayout {
                                readonly property bool fromDictionary: viewModel.reviewExamplesFromDictionary
                                SymbolImage { symbol: parent.fromDictionary ? "books.vertical.fill" : "sparkles"; tone: "purple" }
                                // Where the examples came from.
                                Label {
                                    objectName: "reviewExamplesSource"
                                    text: parent.fromDictionary ? "Примеры из словаря Мюллера" : "Примеры в контексте"
                                    color: Theme.purple
                                    font.weight: Font.DemiBold
                                }
                                Item { Layout.fillWidth: true }
                                ToolButton {
                                    objectName: "regenerateReviewExamplesButton"
                                    // Without Codex another try would find the same examples.
                                    visible: viewModel.codexAvailable
                                    icon.source: "image://symbol/arrow.clockwise"
                                    ToolTip.text: "Сгенерировать заново"
                                    ToolTip.visible: hovered
                                    onClicked: viewModel.generateReviewExamples()
                                }
                            }
                            Label {
                                objectName: "reviewExamplesSourceNote"
                                visible: viewModel.reviewExamplesFromDictionary
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: viewModel.codexAvailable
                                      ? "Codex не ответил, поэтому примеры взяты из встроенного офлайн-словаря."
                                      : "Codex не установлен, поэтому примеры взяты из встроенного офлайн-словаря."
                                font.pixelSize: Theme.captionSize
                                opacity: 0.6
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: "Текст можно выделить и дважды нажать Ctrl+C — повторение останется на месте."
                                font.pixelSize: Theme.captionSize
                                opacity: 0.6
                            }
                            Repeater {
                                model: viewModel.reviewExamples
                                RowLayout {
                                    spacing: 7
                                    Label {
                                        Layout.alignment: Qt.AlignTop
                                        text: (index + 1) + "."
                                        color: Theme.purple
                                        font.weight: Font.DemiBold
                                    }
                                    TextEdit {
                                        objectName: "reviewExampleSentence" + index
                                        Layout.fillWidth: true
                                        readOnly: true
                                        selectByMouse: true
                                        wrapMode: TextEdit.Wrap
                                        text: modelData
                                        color: Theme.text
                                    }
                                    ToolButton {
                                        objectName: "speakReviewExample" + index
                                        Layout.alignment: Qt.AlignTop
                                        icon.source: "image://symbol/speaker.wave.2.fill"
                                        ToolTip.text: "Прослушать пример"
                                        ToolTip.visible: hovered
                                        onClicked: review.speakAloud(modelData)
                                    }
                                }
                            }
                        }
                        ColumnLayout {
                            visible: parent.parent.state === 3
                            RowLayout {
                                SymbolImage { symbol: "exclamationmark.triangle.fill"; tone: "orange" }
                                Label {
                                    objectName: "reviewExamplesFailure"
                                    text: viewModel.exampleGenerationState.message
                                    color: Theme.orange
                                    font.pixelSize: Theme.calloutSize
                                }
                            }
                            Button {
                                text: "Попробовать снова"
                                onClicked: viewModel.generateReviewExamples()
                            }
                        }
                    }
                }
            }
        }
    }

    ColumnLayout {
        objectName: "reviewCompleteView"
        anchors.fill: parent
        visible: review.card === null
        spacing: Theme.spacingWide
        Item { Layout.fillHeight: true }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 72
            height: 72
            radius: 36
            color: Theme.greenWash
            SymbolImage { anchors.centerIn: parent; width: 37; height: 37; symbol: "checkmark.seal.fill"; tone: "green" }
        }
        Label {
            objectName: "reviewCompleteTitle"
            Layout.alignment: Qt.AlignHCenter
            text: viewModel.reviewSessionReviewed > 0 ? "Сессия завершена" : "На сегодня всё"
            font.pixelSize: Theme.headlineSize
            font.bold: true
        }
        Label {
            objectName: "reviewCompleteMessage"
            Layout.alignment: Qt.AlignHCenter
            horizontalAlignment: Text.AlignHCenter
            opacity: 0.6
            text: viewModel.reviewSessionReviewed === 0
                  ? "Карточек для повторения пока нет.\nМожно вернуться к видео и добавить новые слова."
                  // "из" takes the genitive: из 1 карточки, из 2 карточек.
                  : "Вы повторили " + viewModel.reviewSessionReviewed + " из "
                    + presenter.count(viewModel.reviewSessionTotal, "карточки", "карточек", "карточек")
                    + ".\nПрогресс уже появился в разделе «Итоги»."
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: Theme.spacingMedium
            Button {
                objectName: "reviewShowDashboardButton"
                text: "Посмотреть итоги"
                highlighted: true
                onClicked: viewModel.selectModeIndex(3)
            }
            Button {
                objectName: "reviewAddWordButton"
                text: "Добавить слово"
                onClicked: viewModel.selectModeIndex(0)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
