import QtQuick
import Lexorin.Theme

// An icon by its symbol name, painted in its tone: "secondary" (the secondary text colour),
// "color" (the text colour), "green", "orange", "purple", "blue", "red", or "onAccent"
// (on the brand orange). The tint comes from the theme, so the symbol follows it live.
Image {
    property string symbol
    property string tone: "secondary"
    readonly property color tint: tone === "color" ? Theme.text
                                : tone === "onAccent" ? Theme.onAccent
                                : ["green", "orange", "purple", "blue", "red"].includes(tone) ? Theme[tone]
                                : Theme.secondaryText
    width: 16
    height: 16
    sourceSize: Qt.size(width, height)
    source: symbol.length === 0 ? "" : "image://symbol/" + symbol + "?tint=" + tint.toString().slice(1)
}
