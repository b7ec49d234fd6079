import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Tarnwick.Desktop

// A dialog: modal, owned by (transient for) its owner, fixed width, height from its content,
// centred over the owner, not resizable and not in the task bar. Children stack vertically.
ApplicationWindow {
    id: dialog
    property Window owner: null
    property int dialogWidth: 480
    property int margins: 20
    property alias spacing: stack.spacing
    default property alias content: stack.data

    Universal.theme: Theme.universalTheme
    transientParent: owner
    modality: Qt.WindowModal
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowCloseButtonHint

    width: dialogWidth
    height: stack.implicitHeight + 2 * margins
    minimumWidth: dialogWidth
    maximumWidth: dialogWidth
    minimumHeight: height
    maximumHeight: height
    x: owner ? owner.x + Math.round((owner.width - width) / 2) : Math.round((Screen.width - width) / 2)
    y: owner ? owner.y + Math.round((owner.height - height) / 2) : Math.round((Screen.height - height) / 2)

    ColumnLayout {
        id: stack
        x: dialog.margins
        y: dialog.margins
        width: dialog.dialogWidth - 2 * dialog.margins
        spacing: 14
    }
}
