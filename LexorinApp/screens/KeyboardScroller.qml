import QtQuick

// Keeps the control that has the keyboard in sight: when Tab moves to a control outside
// the shown part of a scrolled page or list, that page or list scrolls just enough to
// show it (a Flickable does not follow the keyboard by itself). One per window.
QtObject {
    id: scroller
    property Window window
    readonly property Item focused: window ? window.activeFocusItem : null
    // Room kept around the control, so its focus ring shows too.
    readonly property real room: 8

    onFocusedChanged: reveal(focused)

    function reveal(item) {
        if (!item) {
            return
        }
        for (let outer = item.parent; outer; outer = outer.parent) {
            // A Flickable (a page or a list) has an origin; its content item holds the control.
            if (outer.originY === undefined || outer.contentItem === undefined || !outer.interactive) {
                continue
            }
            const place = item.mapToItem(outer.contentItem, 0, 0, item.width, item.height)
            const top = outer.originY
            const bottom = Math.max(top, outer.originY + outer.contentHeight - outer.height)
            if (place.y - room < outer.contentY) {
                outer.contentY = Math.max(top, place.y - room)
            } else if (place.y + place.height + room > outer.contentY + outer.height) {
                outer.contentY = Math.min(bottom, Math.max(top, place.y + place.height + room - outer.height))
            }
        }
    }
}
