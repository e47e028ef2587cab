import QtQuick

// An icon by its symbol name, tinted by tone ("secondary", "green", "orange").
Image {
    property string symbol
    property string tone: "secondary"
    width: 16
    height: 16
    sourceSize: Qt.size(width, height)
    source: symbol.length > 0 ? "image://symbol/" + symbol : ""
    opacity: tone === "secondary" ? 0.6 : 1.0
}
