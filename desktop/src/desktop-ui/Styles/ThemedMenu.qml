import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop

// A menu as wide as its widest item needs: the texts of its GestureMenuItems (actions become
// such items) share one column and their gestures the next.
Menu {
    id: menu

    readonly property real textColumn: columns.text
    readonly property var columns: {
        let text = 0
        let width = 0
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (!(entry instanceof GestureMenuItem))
                continue
            text = Math.max(text, entry.textWidth)
            width = Math.max(width, entry.leftPadding + entry.rightPadding
                             + (entry.gestureWidth > 0 ? entry.spacing * 2 + entry.gestureWidth : 0))
        }
        return {"text": text, "width": width + text}
    }

    contentWidth: columns.width
    delegate: GestureMenuItem {}
}
