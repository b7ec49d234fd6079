import QtQuick
import Tarnwick.Desktop

// A menu item that runs a command with a parameter and shows its key gesture, which MenuKeys
// makes a shortcut of the window.
GestureMenuItem {
    // An AsyncCommand (canExecute, execute).
    property var command: null
    property var commandParameter

    enabled: command !== null && command.canExecute
    onTriggered: if (command !== null) command.execute(commandParameter)
}
