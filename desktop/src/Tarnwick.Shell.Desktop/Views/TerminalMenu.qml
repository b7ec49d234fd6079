import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Shell.Desktop

// The terminal's context menu; the gestures are only shown, the keys belong to the terminal.
Menu {
    id: menu

    required property TerminalView view

    component GestureItem: MenuItem {
        id: item

        property string gesture

        // No ids inside: the content item is a deferred property.
        contentItem: RowLayout {
            spacing: 24

            Text {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: item.text
                font: item.font
                color: item.palette.windowText
                opacity: item.enabled ? 1 : 0.5
            }
            Text {
                Layout.alignment: Qt.AlignVCenter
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
