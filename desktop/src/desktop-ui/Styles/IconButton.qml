import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Tarnwick.Desktop

// A button that shows one icon 14 by 14 with 5 units of padding; text is its accessible name.
Button {
    id: button
    property string iconName

    padding: 5
    leftPadding: 5
    rightPadding: 5
    topPadding: 5
    bottomPadding: 5
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    display: AbstractButton.IconOnly
    Accessible.name: text
    contentItem: Icon {
        name: button.iconName
        size: 14
        color: button.enabled ? button.Universal.foreground : button.Universal.baseLowColor
    }
}
