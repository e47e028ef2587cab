import QtQuick
import QtQuick.Controls

// A button that shows a key combination and, once clicked, takes the next one the
// learner presses. A combination needs Ctrl, Alt or Super, so that no plain key is
// taken from every application; Escape gives up.
Button {
    id: recorder
    property string keyText
    property bool recording: false
    signal recorded(string key)

    text: recording ? "Нажмите сочетание…" : keyText
    // The prompt in the interface's own font (an empty family fell back to a serif one).
    font.family: recording ? Qt.application.font.family : "monospace"
    checkable: false
    onClicked: {
        recording = true
        forceActiveFocus()
    }
    onActiveFocusChanged: if (!activeFocus) recording = false
    Keys.onPressed: event => {
        if (!recording) {
            return
        }
        event.accepted = true
        if (event.key === Qt.Key_Escape) {
            recording = false
            return
        }
        const key = presenter.keyText(event.key, event.modifiers)
        if (key.length > 0) {
            recording = false
            recorded(key)
        }
    }
}
