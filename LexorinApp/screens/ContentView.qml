import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The main window: header with the six tabs, the selected tab, the status footer.
ApplicationWindow {
    id: window
    objectName: "contentView"
    title: "Lexorin"
    width: 900
    height: 820
    minimumWidth: 900
    maximumWidth: 900
    minimumHeight: 820
    maximumHeight: 820
    flags: Qt.Window | Qt.WindowStaysOnTopHint
    visible: true

    // Closing the window hides it while the tray icon can bring it back; the double
    // copy, the system-wide keys and the tray keep working. Without a tray it quits.
    property bool hidesOnClose: false
    onClosing: close => {
        if (hidesOnClose) {
            close.accepted = false
            window.hide()
        }
    }

    readonly property var modeTitles: ["Добавить", "Повтор", "Игры", "Итоги", "Колоды", "AI Tutor"]
    function showSettings() {
        settingsView.show()
        settingsView.raise()
        settingsView.requestActivate()
    }

    SettingsView {
        id: settingsView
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
        spacing: 10
        RowLayout {
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 14
            spacing: 12
            BrandLogoView { size: 36 }
            ColumnLayout {
                spacing: 1
                Label { text: "Lexorin"; font.pixelSize: 16; font.bold: true }
                Label { text: "Слово → перевод → память"; font.pixelSize: 11; opacity: 0.6 }
            }
            Item { Layout.fillWidth: true }
            ToolButton {
                objectName: "settingsButton"
                icon.source: "image://symbol/gearshape.fill"
                ToolTip.text: "Контекст перевода"
                ToolTip.visible: hovered
                onClicked: window.showSettings()
            }
        }
        TabBar {
            id: modePicker
            objectName: "mainModePicker"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.bottomMargin: 14
            currentIndex: viewModel.modeIndex
            Repeater {
                model: window.modeTitles
                TabButton {
                    objectName: "mainModePicker" + index
                    text: modelData
                    onClicked: viewModel.selectModeIndex(index)
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        anchors.margins: 18
        currentIndex: viewModel.modeIndex
        CaptureTab {
            id: captureTab
            onManageRequested: dictionarySheet.open()
        }
        LazyTab { tabIndex: 1; source: "ReviewSessionView.qml" }
        // The games and tutor tabs get their screens in later work.
        LazyTab { tabIndex: 2 }
        LazyTab { tabIndex: 3; source: "DashboardView.qml" }
        LazyTab {
            tabIndex: 4
            source: "RecommendedDecksView.qml"
            onLoaded: item.createCustomDeckRequested.connect(customDeckSheet.open)
        }
        LazyTab { tabIndex: 5 }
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
