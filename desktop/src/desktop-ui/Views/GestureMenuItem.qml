import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A menu item in the theme's colours that shows its key gesture beside its text. In a ThemedMenu
// the gestures of all items start in one column; a disabled item is dimmed text, not a grey bar.
MenuItem {
    id: item

    property string gesture
    // Natural widths of the two texts, from which the menu sizes its columns.
    readonly property real textWidth: Math.ceil(textMetrics.advanceWidth)
    readonly property real gestureWidth: gesture.length > 0 ? Math.ceil(gestureMetrics.advanceWidth) : 0
    // The menu's text column where the menu has one (a ThemedMenu), else this item's own text.
    readonly property var shared: item.menu
    readonly property real textColumn: shared && shared.textColumn !== undefined ? shared.textColumn : textWidth
    readonly property color textColor: enabled ? Universal.baseHighColor : Universal.baseMediumLowColor
    readonly property color gestureColor: enabled ? Universal.baseMediumColor : Universal.baseMediumLowColor

    implicitWidth: leftPadding + rightPadding + textColumn + (gestureWidth > 0 ? spacing * 2 + gestureWidth : 0)
    spacing: 12

    TextMetrics {
        id: textMetrics
        font: item.font
        text: item.text
    }
    TextMetrics {
        id: gestureMetrics
        font: item.font
        text: item.gesture
    }

    // No ids inside: the content item is a deferred property.
    contentItem: Item {
        implicitHeight: Math.max(textMetrics.height, gestureMetrics.height)

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.text
            font: item.font
            color: item.textColor
        }
        Text {
            x: item.textColumn + item.spacing * 2
            anchors.verticalCenter: parent.verticalCenter
            visible: item.gesture.length > 0
            text: item.gesture
            font: item.font
            color: item.gestureColor
        }
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        color: item.down ? item.Universal.listMediumColor
            : item.highlighted ? item.Universal.listLowColor : item.Universal.altMediumLowColor

        Rectangle {
            x: 1
            y: 1
            width: parent.width - 2
            height: parent.height - 2
            visible: item.visualFocus
            color: item.Universal.accent
            opacity: item.Universal.theme === Universal.Light ? 0.4 : 0.6
        }
    }
}
