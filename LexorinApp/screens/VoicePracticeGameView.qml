import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme
import Lexorin.Voice

// One voice game: the prompt is spoken, the learner answers aloud, the answer is judged
// and recorded through the view model. The screen owns its speech controllers; leaving
// it stops both at once.
ColumnLayout {
    id: gameView
    objectName: "voiceGame-" + game
    property string game
    // A short window: the orb is smaller, so the controls stay in view.
    property bool compact: false
    signal closeRequested()
    // The settings window, where a transcription server can be set.
    signal settingsRequested()
    spacing: Theme.spacingLarge

    readonly property QtObject practiceModel: viewModel
    readonly property var description: session.description
    readonly property string tone: description.colour || "blue"
    readonly property string heard: recognition.transcript
    // The translation game listens in Russian, which only a transcription server hears.
    property bool canListen: true
    function refreshListening() {
        canListen = recognition.recognises(game === "meaning" ? "ru-RU" : "en-US")
    }
    onVisibleChanged: if (visible) refreshListening()

    SpeechPlaybackController { id: speech }
    SpeechRecognitionController { id: recognition }
    VoicePracticeSession {
        id: session
        objectName: "voicePracticeSession"
        viewModel: gameView.practiceModel
        game: gameView.game
        speech: speech
        recognition: recognition
    }
    Component.onCompleted: {
        refreshListening()
        session.advance()
    }
    Component.onDestruction: session.close()

    // A prominent button in a tint.
    component TintButton: Button {
        id: tinted
        property color tint
        palette.buttonText: Theme.onAccent
        icon.color: Theme.onAccent
        background: Rectangle {
            radius: Theme.radiusButton
            color: tinted.hovered && !tinted.down ? Qt.lighter(tinted.tint, 1.08) : tinted.tint
            opacity: !tinted.enabled ? 0.4 : tinted.down ? 0.8 : 1.0
            FocusRing { control: tinted; baseRadius: Theme.radiusButton }
        }
    }

    RowLayout {
        id: header
        Layout.fillWidth: true
        spacing: Theme.spacingSmall
        ToolButton {
            objectName: "voiceGameBackButton"
            Accessible.name: "Назад к играм"
            icon.source: "image://symbol/chevron.left"
            icon.color: Theme.secondaryText
            ToolTip.text: "Назад к играм"
            ToolTip.visible: hovered
            onClicked: gameView.closeRequested()
        }
        SymbolImage { width: 20; height: 20; symbol: gameView.description.symbol || ""; tone: gameView.tone }
        Label {
            objectName: "voiceGameTitle"
            text: gameView.description.title || ""
            font.pixelSize: Theme.titleSize
            font.bold: true
            color: Theme[gameView.tone]
        }
        Item { Layout.fillWidth: true }
        Label {
            objectName: "voiceGameSessionCounter"
            text: session.sessionCorrect + "/" + session.sessionAttempts
            font.pixelSize: Theme.captionSize
            font.family: "monospace"
            color: Theme.secondaryText
        }
    }

    Rectangle {
        objectName: "voiceGameExercise"
        Layout.fillWidth: true
        // 330 where there is room; in a short window the panel gives way to the controls
        // under it (never below its own content: the screen then scrolls).
        Layout.minimumHeight: gameView.compact ? 0 : 330
        implicitHeight: exercise.implicitHeight + 36
        radius: 18
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline

        ColumnLayout {
            id: exercise
            anchors.fill: parent
            anchors.margins: Theme.margin
            spacing: Theme.spacingMedium

            Label {
                objectName: "voiceGameInstruction"
                text: gameView.description.instruction || ""
                font.pixelSize: Theme.caption2Size
                font.weight: Font.DemiBold
                color: Theme.secondaryText
            }

            Label {
                objectName: "voiceGameClozeNote"
                visible: session.clozeNote !== ""
                Layout.fillWidth: true
                text: session.clozeNote
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }

            RowLayout {
                objectName: "voiceGamePromptLoading"
                visible: session.promptLoading
                Layout.alignment: Qt.AlignHCenter
                Spinner { running: session.promptLoading; implicitWidth: 28; implicitHeight: 28 }
                Label { text: "Готовлю аудиопример…" }
            }

            ColumnLayout {
                visible: !session.promptLoading && session.promptError !== ""
                Layout.alignment: Qt.AlignHCenter
                RowLayout {
                    Layout.alignment: Qt.AlignHCenter
                    SymbolImage { symbol: "exclamationmark.triangle.fill"; tone: "orange" }
                    Label {
                        objectName: "voiceGamePromptError"
                        text: session.promptError
                        color: Theme.orange
                        wrapMode: Text.WordWrap
                    }
                }
                Button {
                    objectName: "voiceGameRetryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Попробовать снова"
                    onClicked: session.preparePrompt()
                }
            }

            ColumnLayout {
                visible: !session.promptLoading && session.promptError === ""
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                VoiceOrb {
                    objectName: "voiceOrb"
                    Layout.alignment: Qt.AlignHCenter
                    size: gameView.compact ? 96 : 160
                    isActive: speech.isSpeaking || recognition.isListening
                    tone: recognition.isListening ? "green" : gameView.tone
                }
                Label {
                    objectName: "voiceGameStatus"
                    Layout.alignment: Qt.AlignHCenter
                    text: session.activityStatus
                    font.bold: true
                }
            }

            ColumnLayout {
                objectName: "voiceGameCannotListen"
                visible: !gameView.canListen
                Layout.fillWidth: true
                spacing: Theme.spacingSmall
                Label {
                    Layout.fillWidth: true
                    text: gameView.game === "meaning"
                          ? "Русские ответы распознаёт сервер распознавания речи (например, whisper.cpp). Укажите его адрес в настройках — пока можно слушать задания и пропускать их."
                          : "Распознавание речи недоступно: нет офлайн‑модели и не задан сервер распознавания речи."
                    wrapMode: Text.WordWrap
                    color: Theme.orange
                }
                Button {
                    objectName: "voiceGameOpenSettingsButton"
                    text: "Открыть настройки"
                    onClicked: gameView.settingsRequested()
                }
            }

            ColumnLayout {
                objectName: "voiceGameResult"
                visible: session.hasResult && session.hasCard
                Layout.fillWidth: true
                spacing: Theme.spacingTight
                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.divider }
                Label {
                    objectName: "voiceGameVerdict"
                    text: session.verdictText
                    color: session.result ? Theme.green : Theme.orange
                    font.pixelSize: Theme.titleSize
                    font.bold: true
                }
                TextEdit {
                    objectName: "voiceGameTranscript"
                    visible: session.judgedAnswer
                    Layout.fillWidth: true
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    text: "Вы сказали: " + gameView.heard
                    font.pixelSize: Theme.calloutSize
                    color: Theme.secondaryText
                }
                Label {
                    objectName: "voiceGameAnswer"
                    text: session.answerText
                    font.pixelSize: Theme.calloutSize
                    font.weight: Font.DemiBold
                }
            }

            Label {
                objectName: "voiceGameNotHeard"
                visible: !session.hasResult && session.notHeardCount > 0
                text: "Не расслышали: " + session.notHeardCount + " из " + session.mostNotHeard + " — потом покажем ответ"
                font.pixelSize: Theme.captionSize
                color: Theme.secondaryText
            }
            Label {
                objectName: "voiceGameRecognitionError"
                visible: recognition.errorMessage !== ""
                Layout.fillWidth: true
                text: recognition.errorMessage
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.captionSize
                color: Theme.orange
            }
            Item { Layout.fillHeight: true }
        }
    }

    RowLayout {
        id: controls
        Layout.fillWidth: true
        spacing: Theme.spacingMedium
        Button {
            objectName: "voiceGameReplayButton"
            text: "Прослушать ещё раз"
            icon.source: "image://symbol/speaker.wave.2.fill"
            enabled: session.spokenPrompt !== "" && !session.promptLoading
            onClicked: session.replay()
        }
        Button {
            objectName: "voiceGameSkipButton"
            visible: !session.hasResult && session.hasCard
            text: "Пропустить"
            enabled: !recognition.isFinishing
            ToolTip.text: "Показать ответ и перейти дальше; карточка считается невыученной сегодня"
            ToolTip.visible: hovered
            onClicked: session.skip()
        }
        Item { Layout.fillWidth: true }
        // Shown while listening, and after a run that ended by itself with a transcript:
        // the recording is then judged as it is.
        TintButton {
            objectName: "voiceGameCheckButton"
            visible: !session.hasResult && (recognition.isListening || gameView.heard.trim() !== "")
            text: "Проверить"
            icon.source: "image://symbol/checkmark.circle.fill"
            tint: Theme.green
            enabled: !recognition.isFinishing
            onClicked: session.check()
        }
        TintButton {
            objectName: "voiceGameSpeakButton"
            visible: !session.hasResult && !recognition.isListening
            text: "Ответить вслух"
            icon.source: "image://symbol/mic.fill"
            tint: Theme[gameView.tone]
            enabled: session.spokenPrompt !== "" && !session.promptLoading && gameView.canListen
            onClicked: session.listen()
        }
        AccentButton {
            objectName: "voiceGameNextButton"
            visible: session.hasResult
            text: "Следующее"
            onClicked: session.advance()
        }
    }
    Item { Layout.fillHeight: true }
}
