import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop
import Tarnwick.Shell.Desktop

// The terminal's context menu; the gestures are only shown, the keys belong to the terminal.
ThemedMenu {
    id: menu

    required property TerminalView view

    GestureMenuItem {
        text: "Copy"
        gesture: "Ctrl+Shift+C"
        onTriggered: menu.view.copyAsync()
    }
    GestureMenuItem {
        text: "Paste"
        gesture: "Ctrl+Shift+V"
        onTriggered: menu.view.pasteAsync()
    }
    MenuSeparator {}
    GestureMenuItem {
        text: "Select all"
        onTriggered: menu.view.selectAll()
    }
}
