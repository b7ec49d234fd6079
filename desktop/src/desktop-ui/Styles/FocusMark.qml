import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// The keyboard focus mark of a window: a 2-pixel outline in the text colour around the control
// that Tab or a shortcut moved the focus to. The style's own dotted mark cannot be seen; controls
// with a focus look of their own (text fields, lists) do not ask for one.
Rectangle {
    id: mark
    required property ApplicationWindow host

    readonly property var control: mark.host.activeFocusControl

    parent: mark.control
    // Just outside the control, so it stands clear of an accent fill and of a link's text.
    anchors.fill: parent
    anchors.margins: -2
    z: 100
    color: "transparent"
    border.width: 2
    border.color: Universal.baseHighColor
    // Not every control declares useSystemFocusVisuals.
    visible: control !== null && control.useSystemFocusVisuals === true && control.visualFocus === true
}
