import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop

// A menu as wide as its widest item needs: the texts of its GestureMenuItems (actions become
// such items) share one column and their gestures the next; an item with content of its own
// counts with that content's width.
Menu {
    id: menu

    readonly property real textColumn: columns.text
    readonly property var columns: {
        let text = 0
        let gestures = 0
        let content = 0
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (!entry)
                continue
            const padding = entry.leftPadding + entry.rightPadding
            content = Math.max(content, entry.implicitContentWidth + padding)
            if (!(entry instanceof GestureMenuItem))
                continue
            text = Math.max(text, entry.textWidth)
            gestures = Math.max(gestures, padding + (entry.gestureWidth > 0 ? entry.spacing * 2 + entry.gestureWidth : 0))
        }
        return {"text": text, "width": Math.max(content, gestures + text)}
    }

    contentWidth: columns.width
    delegate: GestureMenuItem {}
}
