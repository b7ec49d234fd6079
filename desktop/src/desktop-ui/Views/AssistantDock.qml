import QtQuick
import QtQuick.Controls.Universal
import Tarnwick.Desktop

// The assistant's column at the right of the main window: widened or narrowed by dragging its
// left edge (the width is kept between runs), and popped out into a window of its own.
Item {
    id: dock

    property AssistantViewModel assistant: null
    property AssistantWindow popOut: null
    property real restoreWidth: 400
    property real dockWidth: AssistantDockWidth.loadWidth()
    readonly property alias panel: panel

    function popOutNow() {
        if (dock.popOut) {
            dock.popOut.raise()
            dock.popOut.requestActivate()
            return
        }
        const owner = dock.Window.window
        dock.popOut = windowComponent.createObject(null, {
            "owner": owner,
            "viewModel": dock.assistant
        })
        dock.popOut.closing.connect(dock.dockBack)
        dock.restoreWidth = dock.dockWidth
        frame.visible = false
        dock.dockWidth = 0
        dock.popOut.show()
        dock.popOut.requestActivate()
    }

    function dockBack() {
        const closed = dock.popOut
        if (!closed)
            return
        dock.popOut = null
        dock.dockWidth = dock.restoreWidth
        frame.visible = true
        closed.destroy()
    }

    function closePopOut() {
        if (dock.popOut)
            dock.popOut.close()
    }

    implicitWidth: dockWidth
    width: dockWidth

    onVisibleChanged: if (!visible) dock.closePopOut()
    Component.onDestruction: dock.closePopOut()

    Component {
        id: windowComponent
        AssistantWindow {}
    }

    Rectangle {
        id: frame
        objectName: "Frame"
        anchors.fill: parent
        color: Universal.background

        Rectangle {
            width: 1
            height: parent.height
            color: Universal.baseLowColor
        }

        Rectangle {
            id: handle
            objectName: "Handle"
            width: 6
            height: parent.height
            color: dragArea.pressed ? Universal.baseMediumLowColor
                 : dragArea.containsMouse ? Universal.baseLowColor : "#00FFFFFF"

            MouseArea {
                id: dragArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.SizeHorCursor
                property real lastX: 0
                onPressed: function (mouse) {
                    lastX = mapToItem(null, mouse.x, 0).x
                }
                onPositionChanged: function (mouse) {
                    if (!pressed)
                        return
                    const x = mapToItem(null, mouse.x, 0).x
                    const window = dock.Window.window
                    dock.dockWidth = AssistantDockWidth.dragged(dock.dockWidth, x - lastX, window ? window.width : 0)
                    lastX = x
                }
                onReleased: AssistantDockWidth.saveWidth(dock.dockWidth)
            }
        }

        AssistantPanel {
            id: panel
            objectName: "Panel"
            anchors.left: handle.right
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            canPopOut: true
            viewModel: dock.assistant
            onPopOutRequested: dock.popOutNow()
        }
    }
}
