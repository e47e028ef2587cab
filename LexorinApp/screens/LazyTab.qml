import QtQuick

// A tab's screen, created the first time its tab is shown and kept from then on, so the
// window starts with the add tab alone (the dashboard's chart module, for one, loads
// only when the dashboard is first shown).
Loader {
    property int tabIndex
    readonly property bool shown: viewModel.modeIndex === tabIndex
    active: false
    onShownChanged: if (shown) active = true
    Component.onCompleted: if (shown) active = true
}
