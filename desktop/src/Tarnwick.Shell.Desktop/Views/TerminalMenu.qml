import QtQuick
import QtQuick.Controls

// The terminal's context menu; the gestures are only shown, the keys belong to the terminal.
Menu {
    id: menu

    required property Item view

    component GestureItem: MenuItem {
        id: item

        property string gesture

        contentItem: Item {
            implicitWidth: label.implicitWidth + keys.implicitWidth + 24
            implicitHeight: Math.max(label.implicitHeight, keys.implicitHeight)

            Text {
                id: label
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: item.text
                font: item.font
                color: item.palette.windowText
                opacity: item.enabled ? 1 : 0.5
            }
            Text {
                id: keys
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: item.gesture
                font: item.font
                color: item.palette.windowText
                opacity: 0.6
            }
        }
    }

    GestureItem {
        text: "Copy"
        gesture: "Ctrl+Shift+C"
        onTriggered: menu.view.copyAsync()
    }
    GestureItem {
        text: "Paste"
        gesture: "Ctrl+Shift+V"
        onTriggered: menu.view.pasteAsync()
    }
    MenuSeparator {}
    GestureItem {
        text: "Select all"
        onTriggered: menu.view.selectAll()
    }
}
