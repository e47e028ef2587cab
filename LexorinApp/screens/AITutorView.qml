import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme
import Lexorin.Tutor

// The "AI Tutor" tab: a live spoken conversation with Tavia. Left, her portrait, the status
// and the controls; right, the transcript. The screen owns its controller; leaving the tab
// ends the conversation.
Item {
    id: view
    objectName: "aiTutorView"
    property alias controller: tutor

    AITutorSessionController {
        id: tutor
    }
    onVisibleChanged: if (!visible) tutor.stop()
    Component.onDestruction: tutor.stop()

    readonly property bool connected: tutor.stateName === "connected"
    readonly property bool connecting: tutor.stateName === "connecting"
    readonly property color statusColor: tutor.statusTone === "red" ? Theme.red
                                       : tutor.statusTone === "orange" ? Theme.orange : Theme.secondaryText

    RowLayout {
        anchors.fill: parent
        spacing: Theme.margin

        // The tutor's stage: narrower, with a smaller portrait, in a small window, so the
        // buttons below it and the transcript beside it keep their room.
        ColumnLayout {
            id: stageColumn
            Layout.preferredWidth: Math.min(330, view.width * 0.42)
            Layout.maximumWidth: 330
            Layout.fillHeight: true
            spacing: 14
            readonly property real portraitSize: Math.max(120, Math.min(260, view.height - 250, width - 20))

            Item { Layout.preferredHeight: 8 }
            AnimatedTutorPortrait {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: stageColumn.portraitSize
                Layout.preferredHeight: stageColumn.portraitSize
                isSpeaking: tutor.isAgentSpeaking
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: Theme.spacingTight
                Label {
                    objectName: "tutorName"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Tavia"
                    font.pixelSize: Theme.headlineSize
                    font.bold: true
                }
                Label {
                    objectName: "tutorStatusText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: stageColumn.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: tutor.statusText
                    color: view.statusColor
                    font.pixelSize: Theme.calloutSize
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                visible: view.connected
                spacing: Theme.spacingSmall
                Button {
                    objectName: "tutorMuteButton"
                    text: tutor.isMuted ? "Включить микрофон" : "Mute"
                    icon.source: "image://symbol/" + (tutor.isMuted ? "mic.slash.fill" : "mic.fill")
                    icon.color: Theme.text
                    onClicked: tutor.toggleMute()
                }
                AccentButton {
                    objectName: "tutorInterruptButton"
                    visible: tutor.isAgentSpeaking
                    text: "Перебить"
                    icon.source: "image://symbol/hand.raised.fill"
                    icon.color: foreground
                    onClicked: tutor.interrupt()
                }
                Button {
                    objectName: "stopTutorButton"
                    flat: true
                    text: "Завершить разговор"
                    font.pixelSize: Theme.captionSize
                    font.weight: Font.DemiBold
                    palette.buttonText: Theme.red
                    onClicked: tutor.stop()
                }
            }
            AccentButton {
                id: startButton
                objectName: "startTutorButton"
                Layout.alignment: Qt.AlignHCenter
                visible: !view.connected
                enabled: !view.connecting
                text: view.connecting ? "Соединяю…" : "Начать живой разговор"
                icon.source: view.connecting ? "" : "image://symbol/waveform.circle.fill"
                icon.color: foreground
                contentItem: RowLayout {
                    spacing: 6
                    Spinner {
                        objectName: "tutorConnectingIndicator"
                        tone: "onAccent"
                        visible: view.connecting
                        running: visible
                        Layout.preferredWidth: 16
                        Layout.preferredHeight: 16
                    }
                    SymbolImage {
                        visible: !view.connecting
                        symbol: "waveform.circle.fill"
                        tone: "onAccent"
                    }
                    Label {
                        text: startButton.text
                        color: startButton.foreground
                        font.bold: true
                    }
                }
                onClicked: tutor.startFrom(viewModel)
            }
            Label {
                objectName: "tutorHint"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: stageColumn.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "Full‑duplex · говорите в любой момент — Tavia остановится и выслушает вас"
                font.pixelSize: Theme.caption2Size
                color: Theme.secondaryText
            }
            Item { Layout.fillHeight: true }
        }

        // The transcript.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radiusPanel
            color: Theme.surface
            border.width: 1
            border.color: Theme.outline

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: Theme.spacingWide
                spacing: Theme.spacing

                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label { text: "Разговор"; font.pixelSize: Theme.titleSize; font.bold: true }
                        Label {
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: "Tavia использует слова к повторению и контекст из настроек"
                            font.pixelSize: Theme.captionSize
                            color: Theme.secondaryText
                        }
                    }
                    RowLayout {
                        objectName: "tutorInterruptionBadge"
                        visible: tutor.wasInterrupted
                        spacing: Theme.spacingTight
                        SymbolImage { width: 12; height: 12; symbol: "bolt.fill"; tone: "orange" }
                        Label {
                            objectName: "tutorInterruptionBadgeText"
                            text: "Перебивание принято"
                            font.pixelSize: Theme.captionSize
                            color: Theme.orange
                        }
                    }
                }

                // Nothing said yet.
                ColumnLayout {
                    objectName: "tutorEmptyState"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    // The model's count, not the list's: the list counts its rows only
                    // once it has laid them out, a frame after the lines arrive.
                    visible: tutor.transcript.count === 0
                    spacing: Theme.spacingSmall
                    Item { Layout.fillHeight: true }
                    SymbolImage {
                        Layout.alignment: Qt.AlignHCenter
                        width: 40
                        height: 40
                        symbol: "person.wave.2.fill"
                        tone: "orange"
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Живой speaking‑режим"
                        font.pixelSize: Theme.titleSize
                        font.bold: true
                    }
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.fillWidth: true
                        Layout.maximumWidth: 360
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: "Скажите, что хотите потренировать. Можно попросить интервью, small talk или разбор слов из вашей колоды."
                        color: Theme.secondaryText
                    }
                    Item { Layout.fillHeight: true }
                }

                ListView {
                    id: transcriptList
                    objectName: "tutorTranscriptList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    visible: tutor.transcript.count > 0
                    clip: true
                    spacing: Theme.spacingMedium
                    model: tutor.transcript
                    onCountChanged: Qt.callLater(positionViewAtEnd)
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Item {
                        id: line
                        required property string lineId
                        required property string speaker
                        required property string text
                        readonly property bool learner: speaker === "learner"
                        readonly property color tint: learner ? Theme.blue : Theme.orange
                        objectName: "tutorLine-" + lineId
                        width: ListView.view.width
                        height: bubble.height

                        Item {
                            id: bubble
                            readonly property real widest: line.width - 70
                            width: Math.min(widest, Math.max(speakerLabel.implicitWidth, said.implicitWidth) + 20)
                            height: column.implicitHeight + 20
                            anchors.right: line.learner ? parent.right : undefined
                            anchors.left: line.learner ? undefined : parent.left
                            Rectangle {
                                anchors.fill: parent
                                radius: Theme.radiusCard
                                color: line.tint
                                opacity: 0.1
                            }
                            Column {
                                id: column
                                x: 10
                                y: 10
                                width: bubble.width - 20
                                spacing: 3
                                Label {
                                    id: speakerLabel
                                    objectName: line.objectName + "-speaker"
                                    text: line.learner ? "Вы" : "Tavia"
                                    color: line.tint
                                    font.pixelSize: Theme.captionSize
                                    font.bold: true
                                }
                                Label {
                                    id: said
                                    objectName: line.objectName + "-text"
                                    width: Math.min(implicitWidth, bubble.widest - 20)
                                    text: line.text
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Theme.calloutSize
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
