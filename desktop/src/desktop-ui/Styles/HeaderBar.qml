import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The band at a window's top, with a line below it.
Pane {
    leftPadding: 4
    topPadding: 4
    rightPadding: 12
    bottomPadding: 4
    background: Rectangle {
        color: Universal.chromeMediumLowColor
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: Universal.baseLowColor
        }
    }
}
