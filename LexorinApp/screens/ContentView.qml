import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme

// The main window: header with the six tabs, the selected tab, the status footer.
ApplicationWindow {
    id: window
    objectName: "contentView"
    title: "Lexorin"
    // The size the application opens with is fitted to the screen (MainWindowGeometry);
    // the layout holds down to the minimum, and the pages scroll where it is short.
    width: 900
    height: 820
    minimumWidth: 720
    minimumHeight: 560
    // An ordinary window, so it never covers what the learner reads; "Поверх других окон"
    // in the settings keeps it above them.
    flags: settingsController.mainWindowStaysOnTop ? Qt.Window | Qt.WindowStaysOnTopHint : Qt.Window
    visible: true
    color: Theme.window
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

    // Closing the window hides it while the tray icon can bring it back; the double
    // copy, the system-wide keys and the tray keep working. Without a tray nothing could
    // bring it back and capture would end, so the learner is asked first: minimise, or quit.
    property bool hidesOnClose: false
    property bool quitConfirmed: false
    onClosing: close => {
        if (hidesOnClose) {
            close.accepted = false
            window.hide()
        } else if (!quitConfirmed) {
            close.accepted = false
            closeQuestion.open()
        }
    }

    Sheet {
        id: closeQuestion
        objectName: "closeQuestion"
        width: 460
        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.spacing
            Label {
                text: "Завершить Lexorin?"
                font.pixelSize: Theme.headlineSize
                font.bold: true
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: "Значка в трее нет, поэтому после закрытия двойной Ctrl+C и быстрые клавиши перестанут работать. Свёрнутое окно продолжит ловить слова."
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: Theme.spacingSmall
                Button {
                    objectName: "closeQuestionMinimizeButton"
                    text: "Свернуть"
                    onClicked: {
                        closeQuestion.close()
                        window.showMinimized()
                    }
                }
                Button {
                    objectName: "closeQuestionQuitButton"
                    text: "Завершить"
                    onClicked: {
                        closeQuestion.close()
                        window.quitConfirmed = true
                        Qt.quit()
                    }
                }
            }
        }
    }

    readonly property var modeTitles: ["Добавить", "Повтор", "Игры", "Итоги", "Колоды", "AI Tutor"]
    function showSettings() {
        if (!settingsView.visible) {
            // Over the main window, near its top, where the learner is looking.
            settingsView.x = window.x + (window.width - settingsView.width) / 2
            settingsView.y = window.y + 60
        }
        settingsView.show()
        settingsView.raise()
        settingsView.requestActivate()
    }

    KeyboardScroller { window: window }

    SettingsView {
        id: settingsView
        transientParent: window
        visible: false
    }

    Shortcut {
        sequence: "Ctrl+,"
        onActivated: window.showSettings()
    }
    // "Добавить карточку": the add tab with the cursor in the English field.
    Shortcut {
        sequence: "Ctrl+Alt+Space"
        onActivated: window.focusCapture()
    }

    // "Быстрый перевод": the capture panel's manual entry, opened or closed.
    signal quickTranslateRequested()
    Shortcut {
        sequence: "Ctrl+1"
        onActivated: window.quickTranslateRequested()
    }

    // Brings the add tab forward with the cursor in the English field.
    function focusCapture() {
        viewModel.selectModeIndex(0)
        captureTab.englishField.forceActiveFocus()
    }

    header: ColumnLayout {
        spacing: Theme.spacingMedium
        RowLayout {
            Layout.leftMargin: Theme.margin
            Layout.rightMargin: Theme.margin
            Layout.topMargin: 14
            spacing: Theme.spacing
            BrandLogoView { size: 36 }
            ColumnLayout {
                spacing: 1
                Label { text: "Lexorin"; font.pixelSize: Theme.titleSize; font.bold: true }
                Label { text: "Слово → перевод → память"; font.pixelSize: Theme.captionSize; color: Theme.secondaryText }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "settingsButton"
                icon.source: "image://symbol/gearshape.fill"
                icon.color: Theme.secondaryText
                ToolTip.text: "Контекст перевода"
                ToolTip.visible: hovered
                onClicked: window.showSettings()
            }
        }
        // The mode picker, one segment per tab.
        SegmentedControl {
            id: modePicker
            objectName: "mainModePicker"
            Accessible.name: "Режим"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.margin
            Layout.rightMargin: Theme.margin
            Layout.bottomMargin: 14
            titles: window.modeTitles
            currentIndex: viewModel.modeIndex
            onChosen: index => viewModel.selectModeIndex(index)
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
            opacity: 0.6
        }
    }

    StackLayout {
        anchors.fill: parent
        anchors.margins: Theme.margin
        currentIndex: viewModel.modeIndex
        // The add tab scrolls only where the window is too short for it.
        Flickable {
            id: capturePage
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, captureTab.implicitHeight)
            interactive: captureTab.implicitHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: capturePage.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            CaptureTab {
                id: captureTab
                width: capturePage.width
                height: capturePage.contentHeight
                onManageRequested: dictionarySheet.open()
            }
        }
        LazyTab { tabIndex: 1; source: "ReviewSessionView.qml" }
        LazyTab {
            tabIndex: 2
            source: "ActiveVocabularyView.qml"
            onLoaded: item.settingsRequested.connect(window.showSettings)
        }
        LazyTab { tabIndex: 3; source: "DashboardView.qml" }
        LazyTab {
            tabIndex: 4
            source: "RecommendedDecksView.qml"
            onLoaded: item.createCustomDeckRequested.connect(customDeckSheet.open)
        }
        LazyTab { tabIndex: 5; source: "AITutorView.qml" }
    }

    DictionaryManagerView {
        id: dictionarySheet
    }
    CustomDeckGeneratorView {
        id: customDeckSheet
    }
    RecommendedDeckPreviewView {}

    footer: AppFooter {}

    Component.onCompleted: captureTab.englishField.forceActiveFocus()
}
