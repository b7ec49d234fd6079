import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A link that takes the keyboard focus in turn: a click, Enter or Space opens its address.
Button {
    id: link
    property string address

    flat: true
    padding: 0
    verticalPadding: 0
    horizontalPadding: 0
    Accessible.role: Accessible.Link
    contentItem: Text {
        text: link.text
        textFormat: Text.PlainText
        font.family: link.font.family
        font.pixelSize: link.font.pixelSize
        font.underline: link.hovered
        color: link.Universal.accent
    }
    background: Item {}
    onClicked: Qt.openUrlExternally(link.address)
    // Ahead of a window's Enter shortcut.
    Keys.onShortcutOverride: function (event) {
        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
