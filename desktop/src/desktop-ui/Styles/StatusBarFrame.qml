import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The band at a window's bottom, with a line above it; buttons inside use compact sizes
// (minimum height 0, padding 8,1,8,1, font size 12).
Pane {
    leftPadding: 12
    topPadding: 3
    rightPadding: 12
    bottomPadding: 3
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    background: Rectangle {
        color: Universal.chromeMediumLowColor
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: Universal.baseLowColor
        }
    }
}
