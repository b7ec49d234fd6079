import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A list row with a line below; the whole row takes the pointer and shows it.
Pane {
    id: row
    leftPadding: 12
    topPadding: 6
    rightPadding: 12
    bottomPadding: 6
    hoverEnabled: true
    background: Rectangle {
        color: row.hovered ? Universal.chromeMediumLowColor : "#00FFFFFF"
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Universal.baseLowColor
        }
    }
}
