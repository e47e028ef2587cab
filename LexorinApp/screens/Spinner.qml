import QtQuick
import QtQuick.Controls

// Work under way: the desktop's spinner symbol turning, in a tone like any symbol (see
// SymbolImage), sharp at any size. Qt's own busy indicator shrinks to a dot at the small
// sizes the screens use. It turns only while running and shown.
BusyIndicator {
    id: spinner
    property string tone: "secondary"
    implicitWidth: 16
    implicitHeight: 16
    padding: 0
    contentItem: SymbolImage {
        symbol: "progress.indicator"
        tone: spinner.tone
        opacity: spinner.running ? 1 : 0
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.running && spinner.visible
        }
    }
}
