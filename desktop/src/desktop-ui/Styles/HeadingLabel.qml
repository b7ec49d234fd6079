import QtQuick
import QtQuick.Controls

Label {
    font.pixelSize: 20
    font.weight: Font.DemiBold
}
