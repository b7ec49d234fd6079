import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// A column heading over a list.
Label {
    color: Universal.baseMediumColor
    font.pixelSize: 12
    font.weight: Font.DemiBold
}
