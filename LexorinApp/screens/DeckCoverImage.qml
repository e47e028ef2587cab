import QtQuick
import Lexorin.Theme

// A topic deck's cover: its bundled picture, or a purple-to-orange gradient with the topic's
// symbol. Rounded and outlined either way.
Item {
    id: cover
    property var topic: ({})
    readonly property string pictureSource: presenter.deckCoverSource(topic.id || "")

    Rectangle {
        id: shape
        anchors.fill: parent
        radius: 15
        clip: true
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: Theme.coverStart }
            GradientStop { position: 1.0; color: Theme.coverEnd }
        }
        SymbolImage {
            anchors.centerIn: parent
            visible: cover.pictureSource.length === 0
            width: 38
            height: 38
            symbol: cover.topic.systemImage || ""
            tone: "onAccent"
        }
        Image {
            anchors.fill: parent
            visible: cover.pictureSource.length > 0
            source: cover.pictureSource
            fillMode: Image.PreserveAspectCrop
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 15
        color: Theme.none
        border.width: 1
        border.color: Theme.coverOutline
    }
}
