import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Tarnwick.Desktop

// One image 96 by 64, filled and cropped; removable while it waits to be sent.
Rectangle {
    id: thumb

    property AssistantImageViewModel image: null
    property AssistantViewModel conversation: null
    property bool removable: false

    width: 98
    height: 66
    radius: 4
    clip: true
    color: "transparent"
    border.width: 1
    border.color: Universal.baseLowColor

    BitmapView {
        x: 1
        y: 1
        width: 96
        height: 64
        image: thumb.image ? ImageBytes.convert(thumb.image.bytes) : null
    }
    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: thumb.image ? thumb.image.sizeText : ""

    IconButton {
        objectName: "RemoveImageButton"
        visible: thumb.removable
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 2
        iconName: "IconClear"
        text: "Remove this image"
        background: Rectangle {
            color: Universal.altHighColor
        }
        ToolTip.visible: hovered
        ToolTip.text: "Remove this image"
        onClicked: thumb.conversation.removeImageCommand.execute(thumb.image)
    }
}
