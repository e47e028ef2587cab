import QtQuick
import Lexorin.Theme

// The round indicator of a voice game: still while idle, pulsing while the prompt is
// spoken or the learner is heard. Redrawn at most every 0.12 s.
Item {
    id: orb
    property bool isActive: false
    property string tone: "blue" // a theme colour's name
    readonly property color color: Theme[tone]
    property real seconds: 0
    readonly property real pulse: isActive ? (Math.sin(7 * seconds) + 1) / 2 : 0
    // 160 points; smaller in a short window, every part in proportion.
    property real size: 160
    readonly property real unit: size / 160
    implicitWidth: size
    implicitHeight: size

    Timer {
        interval: 120
        repeat: true
        running: orb.isActive && orb.visible
        triggeredOnStart: true
        onTriggered: orb.seconds = Date.now() / 1000
    }
    Rectangle {
        anchors.centerIn: parent
        width: 145 * orb.unit
        height: width
        radius: width / 2
        color: orb.color
        opacity: 0.1 + 0.12 * orb.pulse
    }
    Rectangle {
        anchors.centerIn: parent
        width: (105 + 12 * orb.pulse) * orb.unit
        height: width
        radius: width / 2
        color: orb.color
        opacity: 0.14 + 0.14 * orb.pulse
    }
    SymbolImage {
        objectName: "voiceOrbSymbol"
        anchors.centerIn: parent
        width: 45 * orb.unit
        height: width
        symbol: orb.isActive ? "waveform" : "waveform.circle.fill"
        tone: orb.tone
    }
}
