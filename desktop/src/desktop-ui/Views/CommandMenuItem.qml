import QtQuick
import QtQuick.Controls

// A menu item that runs a command with a parameter and shows its key gesture, which MenuKeys
// makes a shortcut of the window.
MenuItem {
    id: item

    property QtObject command: null
    property var commandParameter
    property string gesture

    enabled: command !== null && command.canExecute
    onTriggered: if (command !== null) command.execute(commandParameter)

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
