import QtQuick

// An icon by its symbol name, painted in its tone: "secondary" (the theme's own colour, dimmed),
// "color" (the theme's own colour), or "green", "orange", "purple", "blue", "red", "white".
Image {
    property string symbol
    property string tone: "secondary"
    readonly property var tints: ({
        green: "2e9d4f", orange: "ef6c00", purple: "8a3ffc", blue: "1e6fd9", red: "d32f2f", white: "ffffff"
    })
    width: 16
    height: 16
    sourceSize: Qt.size(width, height)
    source: symbol.length === 0 ? ""
          : "image://symbol/" + symbol + (tints[tone] ? "?tint=" + tints[tone] : "")
    opacity: tone === "secondary" ? 0.6 : 1.0
}
