import QtQuick
import Lexorin.Theme

// The product's logo at `size`; when the picture cannot be loaded, an orange rounded
// square with the initial is drawn instead.
Item {
    id: logo
    property real size: 36
    width: size
    height: size
    Accessible.ignored: true

    Image {
        id: picture
        anchors.fill: parent
        // Vectors, drawn at the size shown times the screen's scale.
        source: "qrc:/Lexorin/resources/Brand/lexorin-logo.svg"
        sourceSize: Qt.size(logo.size, logo.size)
        fillMode: Image.Stretch
    }

    Rectangle {
        objectName: "brandLogoFallback"
        anchors.fill: parent
        visible: picture.status !== Image.Ready
        radius: 0.18 * logo.size
        color: Theme.accent
        Text {
            anchors.centerIn: parent
            text: "L"
            color: Theme.onAccent
            font.pixelSize: 0.62 * logo.size
            font.weight: Font.Black
        }
    }
}
