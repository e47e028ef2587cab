import QtQuick
import QtQuick.Controls
import Lexorin.Theme

// A segmented control: one rounded track with the chosen segment raised on it. Tab and
// the arrow keys move between segments, Space, Return or a click chooses one. Segment i
// is named `segmentNamePrefix + i` for tests; choosing emits `chosen(i)`, and the owner
// moves `currentIndex`. `segmentNames`, when given, names the segments instead.
TabBar {
    id: control
    property var titles: []
    property string segmentNamePrefix: objectName
    property var segmentNames: []
    signal chosen(int index)

    padding: 2
    spacing: 2
    background: Rectangle {
        radius: Theme.radiusButton
        color: Theme.track
    }
    Repeater {
        model: control.titles
        TabButton {
            id: segment
            required property int index
            required property string modelData
            objectName: control.segmentNames.length > index ? control.segmentNames[index]
                                                            : control.segmentNamePrefix + index
            text: modelData
            focusPolicy: Qt.StrongFocus
            font.pixelSize: Theme.bodySize
            font.weight: checked ? Font.DemiBold : Font.Normal
            onClicked: control.chosen(index)
            Keys.onSpacePressed: clicked()
            Keys.onLeftPressed: control.itemAt(Math.max(0, index - 1)).forceActiveFocus(Qt.TabFocusReason)
            Keys.onRightPressed: control.itemAt(Math.min(control.count - 1, index + 1)).forceActiveFocus(Qt.TabFocusReason)
            contentItem: Text {
                text: segment.text
                font: segment.font
                color: segment.checked ? Theme.text : Theme.secondaryText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                implicitHeight: 28
                radius: Theme.radiusControl
                color: segment.checked ? Theme.raised
                     : segment.down ? Theme.controlPressed
                     : segment.hovered ? Theme.controlHover : Theme.none
                border.width: segment.checked ? 1 : 0
                border.color: Theme.outline
                FocusRing { control: segment; baseRadius: Theme.radiusControl; anchors.margins: -2 }
            }
        }
    }
}
