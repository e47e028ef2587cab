import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme

// The floating capture panel: the captured English, its Russian translation as it
// arrives (editable), three examples on request, and the actions. Its window is made
// frameless, always on top and, after a double copy, unable to take focus by its
// controller, which also sets its size and place.
Window {
    id: panelWindow
    objectName: "quickCapturePanel"
    title: "Lexorin"
    width: 380
    height: 264
    // See-through: the panel's background draws it, with rounded corners where the desktop
    // shows through them and square ones that fill the window where it would not.
    color: Theme.none
    // The controls' palette, from the theme (it changes live with it).
    palette.window: Theme.window
    palette.windowText: Theme.text
    palette.base: Theme.surface
    palette.alternateBase: Theme.panel
    palette.text: Theme.text
    palette.button: Theme.control
    palette.buttonText: Theme.text
    palette.brightText: Theme.onAccent
    palette.highlight: Theme.focus
    palette.highlightedText: Theme.onAccent
    palette.placeholderText: Theme.placeholderText
    palette.toolTipBase: Theme.surface
    palette.toolTipText: Theme.text
    palette.link: Theme.blue
    palette.light: Theme.raised
    palette.midlight: Theme.controlHover
    palette.mid: Theme.controlPressed
    palette.dark: Theme.strongOutline
    palette.shadow: Theme.scrim

    required property var controller
    readonly property var interaction: controller.interaction
    readonly property bool waitingForQuery: interaction.isManualEntry && !interaction.hasSubmittedManualQuery
    readonly property int translationKind: viewModel.translationState.kind
    readonly property int examplesKind: viewModel.captureExampleGenerationState.kind
    readonly property bool aiLoading: translationKind === 1 && viewModel.translatedByAI
    readonly property string youGlishURL: controller.youGlishURL(viewModel.english)

    function closePanel() { controller.hide() }

    Shortcut {
        sequence: "Escape"
        onActivated: panelWindow.closePanel()
    }
    // The main window's key for the panel closes it again while the panel has the keyboard.
    Shortcut {
        sequence: "Ctrl+1"
        onActivated: panelWindow.closePanel()
    }

    Rectangle {
        id: background
        objectName: "quickCapturePanelBackground"
        anchors.fill: parent
        radius: panelWindow.controller.roundedCorners ? Theme.radiusPanel : 0
        color: Theme.panel
        border.width: 1
        border.color: Theme.strongOutline

        // The panel moves when dragged by any empty area.
        DragHandler {
            target: null
            onActiveChanged: if (active) panelWindow.startSystemMove()
        }

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Theme.spacingWide
            spacing: 13

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacingMedium

                Item {
                    objectName: "quickCaptureDragHandle"
                    Layout.preferredWidth: 14
                    Layout.preferredHeight: 22
                    Layout.alignment: Qt.AlignTop
                    Accessible.role: Accessible.Button
                    Accessible.name: "Переместить окно"
                    SymbolImage { anchors.centerIn: parent; symbol: "line.3.horizontal"; width: 14; height: 14 }
                    MouseArea {
                        id: dragArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.OpenHandCursor
                        onPressed: panelWindow.startSystemMove()
                    }
                    ToolTip.text: "Перетащите, чтобы переместить окно"
                    ToolTip.visible: dragArea.containsMouse
                }

                BrandLogoView { size: 22; Layout.alignment: Qt.AlignTop }

                TextField {
                    id: manualInput
                    objectName: "quickCaptureManualInput"
                    visible: interaction.isManualEntry
                    Layout.fillWidth: true
                    font.pixelSize: Theme.panelQuerySize
                    font.weight: Font.DemiBold
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    // The prompt shrinks to the field's width, so it always shows whole (at
                    // the query's size it is wider than the panel leaves the field).
                    Label {
                        objectName: "quickCaptureManualPrompt"
                        anchors.fill: parent
                        visible: manualInput.text.length === 0
                        text: "Введите слово или фразу…"
                        font: manualInput.font
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: Theme.calloutSize
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.placeholderText
                    }
                    text: interaction.manualQuery
                    Accessible.name: "Слово или фраза для перевода"
                    onTextEdited: {
                        interaction.manualQuery = text
                        controller.scheduleManualQuery(text)
                    }
                    onAccepted: controller.submitManualQuery(interaction.manualQuery)
                    onVisibleChanged: if (visible) Qt.callLater(forceActiveFocus)
                }

                TextEdit {
                    objectName: "quickCaptureEnglishText"
                    visible: !interaction.isManualEntry
                    Layout.fillWidth: true
                    text: viewModel.english
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: Theme.panelTermSize
                    font.bold: true
                    color: Theme.text
                    Layout.maximumHeight: 8 * 27
                    clip: true
                }

                Item { Layout.preferredWidth: 4 }

                ToolButton {
                    objectName: "quickCaptureSpeakButton"
                    visible: !panelWindow.waitingForQuery
                    Layout.alignment: Qt.AlignTop
                    icon.source: "image://symbol/speaker.wave.2.fill"
                    icon.color: Theme.secondaryText
                    flat: true
                    ToolTip.text: "Произнести по-английски"
                    ToolTip.visible: hovered
                    onClicked: controller.speak(viewModel.english)
                }

                ToolButton {
                    objectName: "quickCaptureCloseButton"
                    Layout.alignment: Qt.AlignTop
                    icon.source: "image://symbol/xmark.circle.fill"
                    icon.color: Theme.placeholderText
                    flat: true
                    ToolTip.text: "Закрыть"
                    ToolTip.visible: hovered
                    onClicked: panelWindow.closePanel()
                }
            }

            ColumnLayout {
                visible: !panelWindow.waitingForQuery
                Layout.fillWidth: true
                spacing: 13

                Rectangle {
                    objectName: "quickCaptureTranslationBox"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 62
                    implicitHeight: translationColumn.implicitHeight + 22
                    radius: Theme.radiusBox
                    color: Theme.surface

                    ColumnLayout {
                        id: translationColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: 11
                        spacing: 5

                        RowLayout {
                            spacing: 5
                            Label { text: "ПЕРЕВОД НА РУССКИЙ"; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; opacity: 0.6 }
                            SymbolImage { symbol: "pencil"; width: 11; height: 11 }
                            Label { text: "можно изменить"; font.pixelSize: Theme.captionSize; font.weight: Font.DemiBold; opacity: 0.6 }
                        }

                        RowLayout {
                            visible: panelWindow.translationKind === 1
                            Layout.preferredHeight: 28
                            spacing: Theme.spacingSmall
                            Spinner { running: parent.visible; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                            Label { objectName: "quickCaptureLoadingText"; text: "Перевожу…"; opacity: 0.6 }
                        }

                        RowLayout {
                            visible: panelWindow.translationKind === 2
                            spacing: 6
                            Spinner { running: parent.visible; Layout.preferredWidth: 14; Layout.preferredHeight: 14 }
                            Label { text: "Локально · DeepL уточняет…"; font.pixelSize: Theme.captionSize; opacity: 0.6 }
                        }

                        RowLayout {
                            visible: panelWindow.translationKind === 3
                            spacing: 5
                            SymbolImage { symbol: "wifi.slash"; tone: "orange"; width: 11; height: 11 }
                            // "Unavailable" only when DeepL was asked; otherwise what is missing.
                            Label {
                                objectName: "quickCaptureLocalOnlyText"
                                Layout.fillWidth: true
                                wrapMode: Text.WordWrap
                                text: "Локально · " + (viewModel.translationState.message.length > 0
                                                       ? viewModel.translationState.message : "DeepL недоступен")
                                font.pixelSize: Theme.captionSize
                                color: Theme.orange
                            }
                        }

                        Label {
                            objectName: "quickCaptureTranslationError"
                            visible: panelWindow.translationKind === 6
                            Layout.fillWidth: true
                            text: viewModel.translationState.message
                            font.pixelSize: Theme.calloutSize
                            color: Theme.orange
                            wrapMode: Text.WordWrap
                            maximumLineCount: 3
                        }

                        ModelTextArea {
                            id: russianInput
                            objectName: "quickCaptureRussianInput"
                            visible: panelWindow.translationKind !== 1
                            Layout.fillWidth: true
                            placeholderText: panelWindow.translationKind === 6 ? "Введите перевод вручную"
                                                                               : "Перевод появится здесь"
                            font.pixelSize: Theme.panelTranslationSize
                            font.weight: Font.Medium
                            wrapMode: TextEdit.Wrap
                            background: null
                            padding: 0
                            modelText: viewModel.russian
                            onEdited: text => viewModel.updateRussianManually(text)
                        }
                    }
                }

                RowLayout {
                    visible: panelWindow.examplesKind === 1
                    spacing: Theme.spacingSmall
                    Spinner { running: parent.visible; Layout.preferredWidth: 20; Layout.preferredHeight: 20 }
                    Label { text: "Генерирую 3 примера с контекстом из настроек…"; font.pixelSize: Theme.calloutSize; opacity: 0.6 }
                }

                Rectangle {
                    objectName: "quickCaptureExamples"
                    visible: panelWindow.examplesKind === 2
                    Layout.fillWidth: true
                    implicitHeight: examplesColumn.implicitHeight + 20
                    radius: Theme.radiusBox
                    color: Theme.purpleWash

                    ColumnLayout {
                        id: examplesColumn
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.margins: Theme.spacingMedium
                        spacing: 7
                        Label { text: "3 ПРИМЕРА"; font.pixelSize: Theme.captionSize; font.bold: true; opacity: 0.6 }
                        Repeater {
                            model: viewModel.captureExamples
                            delegate: RowLayout {
                                Layout.fillWidth: true
                                spacing: 7
                                Label { text: (index + 1) + "."; font.pixelSize: Theme.captionSize; font.bold: true; color: Theme.purple }
                                TextEdit {
                                    Layout.fillWidth: true
                                    text: modelData
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.Wrap
                                    font.pixelSize: Theme.bodySize
                                    color: Theme.text
                                }
                                ToolButton {
                                    icon.source: "image://symbol/speaker.wave.2.fill"
                                    flat: true
                                    ToolTip.text: "Прослушать пример"
                                    ToolTip.visible: hovered
                                    onClicked: controller.speak(modelData)
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    visible: panelWindow.examplesKind === 3
                    spacing: 5
                    SymbolImage { symbol: "exclamationmark.triangle.fill"; tone: "orange" }
                    Label {
                        objectName: "quickCaptureExamplesError"
                        Layout.fillWidth: true
                        text: viewModel.captureExampleGenerationState.message
                        font.pixelSize: Theme.calloutSize
                        color: Theme.orange
                        wrapMode: Text.WordWrap
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 9

                    // A positioner, not a layout: the link comes and goes with the term.
                    Row {
                        Layout.fillWidth: true
                        spacing: Theme.spacingMedium
                        Button {
                            objectName: "quickCaptureYouGlishLink"
                            visible: panelWindow.youGlishURL.length > 0
                            flat: true
                            text: "YouGlish"
                            icon.source: "image://symbol/play.rectangle.fill"
                            onClicked: Qt.openUrlExternally(panelWindow.youGlishURL)
                        }
                        TintedButton {
                            objectName: "quickCaptureAIButton"
                            text: "AI"
                            icon.source: panelWindow.aiLoading ? "" : "image://symbol/sparkles"
                            tint: Theme.purple
                            enabled: viewModel.english.trim().length > 0 && !panelWindow.aiLoading
                            Accessible.name: "AI-перевод"
                            ToolTip.text: "Перевести именно с помощью AI"
                            ToolTip.visible: hovered
                            onClicked: viewModel.translateWithAI()
                            Spinner {
                                visible: panelWindow.aiLoading
                                running: visible
                                tone: "purple"
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.left: parent.left
                                anchors.leftMargin: Theme.spacingTight
                                width: 16
                                height: 16
                            }
                        }
                        TintedButton {
                            objectName: "quickCaptureGenerateExamplesButton"
                            text: "3 примера"
                            icon.source: "image://symbol/quote.bubble.fill"
                            tint: Theme.purple
                            enabled: panelWindow.examplesKind !== 1
                            onClicked: viewModel.generateCaptureExamples()
                        }
                    }

                    AccentButton {
                        id: saveButton
                        objectName: "quickCaptureSaveButton"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 36
                        text: "Сохранить"
                        enabled: viewModel.english.trim().length > 0 && viewModel.russian.trim().length > 0
                        contentItem: RowLayout {
                            Item { Layout.fillWidth: true }
                            SymbolImage { symbol: "plus.circle.fill"; tone: "onAccent" }
                            Label { text: saveButton.text; font.weight: Font.DemiBold; color: saveButton.foreground }
                            Item { Layout.fillWidth: true }
                        }
                        onClicked: if (viewModel.saveCapturedCard()) controller.hide()
                    }
                }
            }
        }
    }
}
