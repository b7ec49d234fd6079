import QtQuick
import QtQuick.Shapes
import QtQuick.Controls.Universal

// One of the program's seven icons, drawn from its 24 by 24 outline.
Shape {
    id: icon
    property string name
    property real size: 24
    property color color: Universal.foreground

    readonly property var outlines: ({
        "IconAssistant": "M12,2 L14,9 L21,11 L14,13 L12,20 L10,13 L3,11 L10,9 Z M19,14 L20,17 L23,18 L20,19 L19,22 L18,19 L15,18 L18,17 Z",
        "IconImage": "M3,5 H21 V19 H3 Z M5,7 V17 H19 V7 Z M6,16 L10,11 L13,14 L15,12 L18,16 Z M8,8 A1.5,1.5 0 1 1 8,11 A1.5,1.5 0 1 1 8,8 Z",
        "IconCopy": "M9,3 H19 A2,2 0 0 1 21,5 V15 H19 V5 H9 Z M3,7 H15 A2,2 0 0 1 17,9 V21 H3 Z M5,9 V19 H15 V9 Z",
        "IconClear": "M9,3 H15 L16,5 H20 V7 H4 V5 H8 Z M5,8 H19 L18,21 H6 Z M8,10 V19 H10 V10 Z M14,10 V19 H16 V10 Z",
        "IconSettings": "F1 M3,6 H21 V8 H3 Z M3,11 H21 V13 H3 Z M3,16 H21 V18 H3 Z M8,4.5 A2.5,2.5 0 1 1 8,9.5 A2.5,2.5 0 1 1 8,4.5 Z M15,9.5 A2.5,2.5 0 1 1 15,14.5 A2.5,2.5 0 1 1 15,9.5 Z M10,14.5 A2.5,2.5 0 1 1 10,19.5 A2.5,2.5 0 1 1 10,14.5 Z",
        "IconPopOut": "M4,6 A2,2 0 0 1 6,4 H10 V6 H6 V18 H18 V14 H20 V18 A2,2 0 0 1 18,20 H6 A2,2 0 0 1 4,18 Z M13,4 H20 V11 H18 V7.4 L11.4,14 L10,12.6 L16.6,6 H13 Z",
        "IconDock": "M3,5 H21 V19 H3 Z M5,7 V17 H14 V7 Z"
    })
    // "F1" asks for the non-zero fill; without it the outline fills even-odd.
    readonly property string outline: outlines[name] ?? ""
    readonly property bool nonZero: outline.startsWith("F1 ")

    implicitWidth: size
    implicitHeight: size

    ShapePath {
        fillColor: icon.color
        strokeWidth: -1
        fillRule: icon.nonZero ? ShapePath.WindingFill : ShapePath.OddEvenFill
        scale: Qt.size(icon.width / 24, icon.height / 24)
        PathSvg {
            path: icon.nonZero ? icon.outline.substring(3) : icon.outline
        }
    }
}
