import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

Pane {
    padding: 16
    background: Rectangle {
        color: "transparent"
        radius: 6
        border.width: 1
        border.color: Universal.baseLowColor
    }
}
