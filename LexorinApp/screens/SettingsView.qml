import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Lexorin.Theme

// The settings window: connections, the DeepL key, the translation context, Codex
// and the voice. Settings are written on every edit; secrets by their save buttons.
Window {
    id: settingsWindow
    objectName: "settingsView"
    title: "Настройки Lexorin"
    width: 580
    // The page scrolls, so a short screen (or a scaled one) gets a shorter window.
    height: Math.min(690, Screen.desktopAvailableHeight - 80)
    minimumWidth: 580
    minimumHeight: 400
    color: Theme.window
    // Above the main window it was opened from (its transient parent); above every other
    // window only while the main window is kept so.
    flags: settingsController.mainWindowStaysOnTop ? Qt.Window | Qt.WindowStaysOnTopHint : Qt.Window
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

    property string codexPath: ""
    // The session offers no system-wide keys: the desktop binds the commands.
    readonly property bool keysBoundByDesktop: settingsController.hotKeyBackend === "none"
    function refresh() {
        codexPath = settingsController.codexExecutablePath()
        settingsController.loadSecrets()
        settingsController.loadAutostart()
    }
    onVisibleChanged: if (visible) refresh()

    // Fusion outlines a switch with a darker shade of the window colour, which vanishes on
    // the dark theme: the outline and the handle come from tones that show on both.
    component SettingSwitch: Switch {
        palette.window: Theme.secondaryText
        palette.button: Theme.raised
    }

    component Caption: Label {
        Layout.fillWidth: true
        wrapMode: Text.WordWrap
        font.pixelSize: Theme.captionSize
        opacity: 0.6
    }

    // A command to bind in the desktop's keyboard settings, with a button that copies it.
    component DesktopCommand: RowLayout {
        property string command
        Layout.fillWidth: true
        TextField {
            id: commandField
            objectName: parent.objectName + "Text"
            Layout.fillWidth: true
            readOnly: true
            selectByMouse: true
            font.family: "monospace"
            text: parent.command
        }
        Button {
            objectName: parent.objectName + "Copy"
            text: "Копировать"
            onClicked: {
                commandField.selectAll()
                commandField.copy()
                commandField.deselect()
            }
        }
    }

    KeyboardScroller { window: settingsWindow }

    ScrollView {
        anchors.fill: parent
        anchors.margins: Theme.spacingSmall
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: Theme.spacing

            GroupBox {
                title: "Оформление"
                Layout.fillWidth: true
                // Stored as "system", "light" or "dark"; the theme follows at once.
                SegmentedControl {
                    objectName: "appearancePicker"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    readonly property var choices: ["system", "light", "dark"]
                    titles: ["Как в системе", "Светлое", "Тёмное"]
                    currentIndex: Math.max(0, choices.indexOf(settingsController.appearance))
                    onChosen: index => settingsController.appearance = choices[index]
                }
            }

            GroupBox {
                title: "Локальный перевод и синхронизация"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    Label { objectName: "localTranslationURLTitle"; text: "Адрес локального словаря"; font.pixelSize: Theme.calloutSize }
                    TextField {
                        objectName: "localTranslationURLInput"
                        Layout.fillWidth: true
                        placeholderText: "Адрес локального словаря"
                        text: settingsController.localTranslationURL
                        onTextEdited: settingsController.localTranslationURL = text
                    }
                    Label { objectName: "backendURLTitle"; text: "Backend URL"; font.pixelSize: Theme.calloutSize }
                    TextField {
                        objectName: "backendURLInput"
                        Layout.fillWidth: true
                        placeholderText: "Backend URL"
                        text: settingsController.backendURL
                        onTextEdited: settingsController.backendURL = text
                    }
                    TextField {
                        objectName: "backendTokenInput"
                        Layout.fillWidth: true
                        placeholderText: "Backend API token (необязательно локально)"
                        echoMode: TextInput.Password
                        text: settingsController.backendToken
                        onTextEdited: settingsController.backendToken = text
                    }
                    Button {
                        objectName: "saveBackendSettingsButton"
                        text: "Сохранить подключение"
                        onClicked: settingsController.saveBackendConnection()
                    }
                    Caption {
                        objectName: "backendMessage"
                        visible: text.length > 0
                        text: settingsController.backendMessage
                    }
                    Caption {
                        text: "Локальный словарь показывает офлайн-перевод первым. DeepL идёт параллельно и заменяет его после ответа. Карточки и история повторений отправляются на backend полным идемпотентным снимком."
                    }
                }
            }

            GroupBox {
                title: "DeepL API · основной перевод"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    TextField {
                        id: deepLKeyField
                        objectName: "deepLAPIKeyInput"
                        Layout.fillWidth: true
                        placeholderText: "DeepL API key"
                        echoMode: TextInput.Password
                        text: settingsController.deepLAPIKey
                        onTextEdited: settingsController.deepLAPIKey = text
                    }
                    RowLayout {
                        Button {
                            objectName: "saveDeepLAPIKeyButton"
                            text: "Сохранить в хранилище паролей"
                            enabled: deepLKeyField.text.trim().length > 0
                            onClicked: settingsController.saveDeepLKey()
                        }
                        SymbolImage {
                            visible: settingsController.hasDeepLKey
                            symbol: "checkmark.shield.fill"
                            tone: "green"
                        }
                        Label {
                            objectName: "deepLKeyProtected"
                            visible: settingsController.hasDeepLKey
                            text: "Ключ защищён хранилищем паролей"
                            color: Theme.green
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Caption {
                        objectName: "deepLKeyMessage"
                        visible: text.length > 0
                        text: settingsController.deepLKeyMessage
                        color: settingsController.hasDeepLKey ? Theme.text : Theme.orange
                        opacity: settingsController.hasDeepLKey ? 0.6 : 1.0
                    }
                    Caption {
                        text: "DeepL вызывается прямым HTTP-запросом в режиме prefer_quality_optimized. При ошибке или ответе без русских букв сервис автоматически использует Codex."
                    }
                }
            }

            GroupBox {
                title: "Контекст перевода"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        opacity: 0.6
                        text: "Опишите видео или тему. Контекст передаётся DeepL, а при резервном переводе — ChatGPT."
                    }
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.minimumHeight: 150
                        // The outline turns to the focus colour while the editor has the keyboard.
                        background: Rectangle {
                            radius: Theme.radiusButton
                            color: Theme.surface
                            border.width: contextPromptEditor.activeFocus ? Theme.focusWidth : 1
                            border.color: contextPromptEditor.activeFocus ? Theme.focus : Theme.strongOutline
                        }
                        FieldTextArea {
                            id: contextPromptEditor
                            objectName: "contextPromptEditor"
                            padding: Theme.spacingSmall
                            wrapMode: TextEdit.Wrap
                            text: settingsController.contextPrompt
                            onTextChanged: if (text !== settingsController.contextPrompt) settingsController.contextPrompt = text
                        }
                    }
                    RowLayout {
                        Caption {
                            text: "Например: «Я смотрю сериал про юристов. Учитывай юридический контекст».\nМаксимум 4 000 символов."
                        }
                        Label {
                            objectName: "contextCounter"
                            text: settingsController.contextLength + " / 4000"
                            font.pixelSize: Theme.captionSize
                            font.family: "monospace"
                            color: settingsController.contextLength > 4000 ? Theme.red : Theme.text
                            opacity: settingsController.contextLength > 4000 ? 1.0 : 0.6
                        }
                    }
                    Button {
                        objectName: "restoreDefaultContextButton"
                        text: "Вернуть стандартный промпт"
                        onClicked: settingsController.restoreDefaultContext()
                    }
                }
            }

            GroupBox {
                title: "Codex CLI"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    RowLayout {
                        SymbolImage {
                            symbol: settingsWindow.codexPath.length > 0 ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                            tone: settingsWindow.codexPath.length > 0 ? "green" : "orange"
                        }
                        Label {
                            objectName: "codexStatus"
                            Layout.fillWidth: true
                            wrapMode: Text.WrapAnywhere
                            text: settingsWindow.codexPath.length > 0 ? "Codex найден: " + settingsWindow.codexPath : "Codex CLI не найден"
                        }
                    }
                    RowLayout {
                        visible: settingsWindow.codexPath.length > 0
                        SymbolImage { symbol: "hare.fill" }
                        Label { text: "Быстрый профиль: GPT-5.6 Luna · low reasoning · priority"; opacity: 0.6 }
                    }
                    Caption {
                        text: "Codex используется как резерв, по отдельной кнопке AI, для трёх контекстных примеров и для сборки тематических колод. Запрос запускается в изолированном read-only и ephemeral режиме."
                    }
                }
            }

            GroupBox {
                title: "Speaking и Listening"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    RowLayout {
                        Label { text: "Английский акцент" }
                        ComboBox {
                            objectName: "englishVoiceLocalePicker"
                            Layout.fillWidth: true
                            textRole: "text"
                            valueRole: "value"
                            model: [
                                { text: "American English", value: "en-US" },
                                { text: "British English", value: "en-GB" },
                                { text: "Australian English", value: "en-AU" }
                            ]
                            Component.onCompleted: currentIndex = Math.max(0, indexOfValue(settingsController.englishVoiceLocale))
                            onActivated: settingsController.englishVoiceLocale = currentValue
                        }
                    }
                    RowLayout {
                        Label { text: "Скорость голоса" }
                        Slider {
                            objectName: "voiceRateSlider"
                            Layout.fillWidth: true
                            from: 0.34
                            to: 0.62
                            stepSize: 0.02
                            snapMode: Slider.SnapAlways
                            value: settingsController.voiceRate
                            onMoved: settingsController.voiceRate = Math.round(value * 100) / 100
                        }
                    }
                    RowLayout {
                        Label { text: "Медленнее"; font.pixelSize: Theme.caption2Size; opacity: 0.6 }
                        Item { Layout.fillWidth: true }
                        Label {
                            objectName: "voiceRateCaption"
                            text: "Скорость " + Math.floor(settingsController.voiceRate * 100 + 1e-9) + "%"
                            font.pixelSize: Theme.caption2Size
                            opacity: 0.6
                        }
                        Item { Layout.fillWidth: true }
                        Label { text: "Быстрее"; font.pixelSize: Theme.caption2Size; opacity: 0.6 }
                    }
                    Label { objectName: "speechRecognitionURLTitle"; text: "Сервер распознавания речи"; font.pixelSize: Theme.calloutSize }
                    TextField {
                        objectName: "speechRecognitionURLInput"
                        Layout.fillWidth: true
                        placeholderText: "http://127.0.0.1:8080/inference"
                        text: settingsController.speechRecognitionURL
                        onTextEdited: settingsController.speechRecognitionURL = text
                    }
                    Caption {
                        objectName: "speechRecognitionURLCaption"
                        text: "Адрес OpenAI\u2011совместимого сервера транскрипции (whisper.cpp, speaches) вместе с путём. Без него английские ответы проверяются офлайн (pocketsphinx), а русские в игре «Перевод на слух» не распознаются."
                    }
                    Caption {
                        text: "Этот системный голос используется в примерах и voice\u2011играх. Tavia в AI Tutor говорит отдельным естественным голосом ElevenLabs. Доступ к микрофону запрашивается только при первом запуске голосовой функции."
                    }
                }
            }

            GroupBox {
                title: "Запуск"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    SettingSwitch {
                        objectName: "staysOnTopSwitch"
                        text: "Поверх других окон"
                        checked: settingsController.mainWindowStaysOnTop
                        onToggled: settingsController.mainWindowStaysOnTop = checked
                    }
                    SettingSwitch {
                        objectName: "startsAtLoginSwitch"
                        text: "Запускать при входе"
                        checked: settingsController.startsAtLogin
                        // The switch shows what is on disk: it follows once the entry is written.
                        onToggled: {
                            settingsController.startsAtLogin = checked
                            checked = Qt.binding(() => settingsController.startsAtLogin)
                        }
                    }
                    Caption {
                        objectName: "autostartMessage"
                        visible: text.length > 0
                        text: settingsController.autostartMessage
                        color: Theme.orange
                        opacity: 1.0
                    }
                    Caption {
                        text: "Lexorin запустится значком в трее и будет ждать двойного Ctrl+C и сочетаний клавиш."
                    }
                }
            }

            GroupBox {
                title: "Горячие клавиши"
                Layout.fillWidth: true
                ColumnLayout {
                    anchors.fill: parent
                    GridLayout {
                        columns: 2
                        Layout.fillWidth: true
                        Label { text: "Открыть Lexorin на вкладке «Добавить»" }
                        HotKeyRecorder {
                            objectName: "captureHotKeyButton"
                            visible: !settingsWindow.keysBoundByDesktop
                            Layout.fillWidth: true
                            keyText: settingsController.captureHotKey
                            onRecorded: key => settingsController.captureHotKey = key
                        }
                        DesktopCommand {
                            objectName: "captureHotKeyCommand"
                            visible: settingsWindow.keysBoundByDesktop
                            command: "lexorin --show"
                        }
                        Label { text: "Быстрый перевод у курсора" }
                        HotKeyRecorder {
                            objectName: "quickTranslateHotKeyButton"
                            visible: !settingsWindow.keysBoundByDesktop
                            Layout.fillWidth: true
                            keyText: settingsController.quickTranslateHotKey
                            onRecorded: key => settingsController.quickTranslateHotKey = key
                        }
                        DesktopCommand {
                            objectName: "quickTranslateHotKeyCommand"
                            visible: settingsWindow.keysBoundByDesktop
                            command: "lexorin --quick-translate"
                        }
                    }
                    Label {
                        objectName: "hotKeyMessage"
                        visible: text.length > 0
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: settingsController.hotKeyMessage
                        color: Theme.orange
                        font.pixelSize: Theme.captionSize
                    }
                    Caption {
                        objectName: "hotKeyCaption"
                        text: settingsController.hotKeyBackend === "x11"
                              ? "Сочетания работают в любом приложении и меняются сразу. Нажмите кнопку и затем новое сочетание с Ctrl, Alt или Super; Escape отменяет. Дважды нажмите Ctrl+C на выделенном тексте, чтобы перевести его на месте."
                              : settingsController.hotKeyBackend === "portal"
                                ? "Сочетания назначены через рабочий стол: выбранное здесь он получает как предложение, а изменить их можно в его настройках клавиатуры. Двойное Ctrl+C работает только в сеансе X11 (и в приложениях X11 под XWayland)."
                                : "Двойное Ctrl+C работает только в сеансе X11 (и в приложениях X11 под XWayland)."
                    }
                }
            }
        }
    }
}
