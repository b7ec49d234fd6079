import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Desktop

// A window's status bar: what is being done, the window's status message at the right, and the
// tools slot (children go there).
StatusBarFrame {
    id: root

    default property alias tools: toolsSlot.data
    property StatusHub hub: null
    readonly property var attachedWindow: root.Window.window

    function attach() {
        root.hub = root.attachedWindow ? StatusHubs.of(root.attachedWindow) : null
        if (root.hub)
            root.hub.attachBar()
    }

    onAttachedWindowChanged: root.attach()
    Component.onCompleted: root.attach()

    RowLayout {
        anchors.fill: parent
        spacing: 10

        ProgressBar {
            objectName: "Bar"
            indeterminate: true
            Layout.preferredWidth: 90
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            visible: root.hub !== null && root.hub.isBusy
        }
        Label {
            objectName: "DoingText"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            elide: Text.ElideRight
            text: root.hub && root.hub.doing !== undefined && root.hub.doing !== null ? root.hub.doing : ""
            textFormat: Text.PlainText
        }
        MutedLabel {
            id: messageText
            objectName: "MessageText"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.alignment: Qt.AlignVCenter
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
            // Messages name things from outside (subscriptions, tabs): one line of plain text, the
            // whole message in the tool tip.
            textFormat: Text.PlainText
            readonly property string message: root.hub && root.hub.message !== undefined && root.hub.message !== null
                                              ? root.hub.message : ""
            text: OneLine.of(messageText.message)
            HoverHandler {
                id: messageHover
            }
            ToolTip.visible: messageHover.hovered && messageText.message.length > 0
            ToolTip.text: messageText.message
        }
        Row {
            id: toolsSlot
            objectName: "Tools"
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
