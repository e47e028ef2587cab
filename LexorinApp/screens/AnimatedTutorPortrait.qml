import QtQuick
import Lexorin.Theme

// Tavia's picture, alive while she speaks: the frame changes every 0.12 s (the whole part
// of 7·t modulo 4: frames 1 and 3 open the mouth, 0 and 2 close it), frame 3 is lifted a
// little, the orange glow and the scale grow, and the outline turns orange. Quiet, it
// shows frame 0 and checks every 0.8 s. Without the pictures, the orange person symbol
// takes their place and everything else still follows `isSpeaking`.
Item {
    id: portrait
    objectName: "tutorPortrait"
    property bool isSpeaking: false
    // Where the three pictures are (tests point it elsewhere to see the stand-in).
    property url pictureFolder: Qt.resolvedUrl("../resources/Tutor/")
    property int frame: 0
    readonly property string pictureName: frame === 1 ? "tavia-tutor-speaking-1"
                                        : frame === 3 ? "tavia-tutor-speaking-2" : "tavia-tutor"
    readonly property real glowOpacity: isSpeaking ? 0.42 : 0.16
    readonly property real glowRadius: isSpeaking ? 24 : 10
    readonly property bool picturesShown: neutral.status === Image.Ready
    readonly property real cornerRadius: 32

    implicitWidth: 260
    implicitHeight: 260
    scale: isSpeaking ? 1.018 : 1.0
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }

    Accessible.role: Accessible.Graphic
    Accessible.name: isSpeaking ? "Tavia говорит" : "Портрет AI-тьютора Tavia"

    function currentFrame() {
        return isSpeaking ? Math.floor(7 * Date.now() / 1000) % 4 : 0
    }
    onIsSpeakingChanged: frame = currentFrame()
    Timer {
        interval: portrait.isSpeaking ? 120 : 800
        running: portrait.visible
        repeat: true
        onTriggered: portrait.frame = portrait.currentFrame()
    }

    // The glow: the orange fading out over `glowRadius` around the picture.
    Repeater {
        model: 6
        Rectangle {
            readonly property real spread: portrait.glowRadius * (index + 1) / 6
            anchors.centerIn: parent
            width: portrait.width + 2 * spread
            height: portrait.height + 2 * spread
            radius: portrait.cornerRadius + spread
            color: Theme.orange
            opacity: portrait.glowOpacity / 6
            Behavior on width { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
        }
    }

    Item {
        id: stage
        objectName: "tutorPortraitStage"
        width: portrait.width
        height: portrait.height
        y: portrait.isSpeaking && portrait.frame === 3 ? -1.5 : 0
        Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }

        // The three frames, the shown one faded in (its corners rounded in the picture itself).
        component Frame: Image {
            property string name
            anchors.fill: parent
            source: portrait.pictureFolder + name + ".svg"
            sourceSize: Qt.size(portrait.width, portrait.height)
            smooth: true
            opacity: portrait.pictureName === name ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 120; easing.type: Easing.InOutQuad } }
        }
        Frame { id: neutral; objectName: "tutorPortraitFrame0"; name: "tavia-tutor" }
        Frame { objectName: "tutorPortraitFrame1"; name: "tavia-tutor-speaking-1" }
        Frame { objectName: "tutorPortraitFrame3"; name: "tavia-tutor-speaking-2" }

        Rectangle {
            objectName: "tutorPortraitFallback"
            anchors.fill: parent
            visible: !portrait.picturesShown
            radius: portrait.cornerRadius
            color: Theme.panel
            SymbolImage {
                anchors.centerIn: parent
                width: 0.6 * portrait.width
                height: width
                symbol: "person.crop.square.fill"
                tone: "orange"
            }
        }

        Rectangle {
            objectName: "tutorPortraitOutline"
            anchors.fill: parent
            radius: portrait.cornerRadius
            color: Theme.none
            border.width: portrait.isSpeaking ? 4 : 1
            border.color: portrait.isSpeaking ? Theme.orange : Theme.portraitOutline
        }
    }
}
