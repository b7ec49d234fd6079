import QtQuick
import QtQuick.Controls

// A menu item that runs a command with a parameter and shows its key gesture, which MenuKeys
// makes a shortcut of the window.
MenuItem {
    id: item

    // An AsyncCommand (canExecute, execute).
    property var command: null
    property var commandParameter
    property string gesture

    enabled: command !== null && command.canExecute
    onTriggered: if (command !== null) command.execute(commandParameter)

    // No ids inside: the content item is a deferred property.
    contentItem: Row {
        spacing: 24

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font: item.font
            color: item.palette.windowText
            opacity: item.enabled ? 1 : 0.5
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.gesture
            font: item.font
            color: item.palette.windowText
            opacity: 0.6
        }
    }
}
