import QtQuick
import QtQuick.Controls
import Lexorin.Theme

// A thin rounded progress line: the track, and the part done in `fill`.
ProgressBar {
    id: line
    property color fill: Theme.accent
    from: 0
    to: 1
    background: Rectangle { implicitHeight: 6; radius: height / 2; color: Theme.progressTrack }
    contentItem: Item {
        implicitHeight: 6
        Rectangle {
            width: parent.width * line.visualPosition
            height: parent.height
            radius: height / 2
            color: line.fill
        }
    }
}
