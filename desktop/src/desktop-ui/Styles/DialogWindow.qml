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

    // Lays the content out at the dialog's width, nested layouts too, until its height settles:
    // wrapped text is only as tall as its width lets it be, and a dialog shown at the height of
    // unwrapped text would jump once it is drawn.
    function fitContent() {
        function layOut(item) {
            item.ensurePolished()
            for (let i = 0; i < item.children.length; ++i)
                layOut(item.children[i])
        }
        for (let pass = 0; pass < 4; ++pass) {
            const before = stack.implicitHeight
            layOut(stack)
            if (stack.implicitHeight === before)
                break
        }
    }

    Component.onCompleted: dialog.fitContent()

    width: dialogWidth
    height: stack.implicitHeight + 2 * margins
    minimumWidth: dialogWidth
    maximumWidth: dialogWidth
    minimumHeight: height
    maximumHeight: height
    x: owner ? owner.x + Math.round((owner.width - width) / 2) : Math.round((Screen.width - width) / 2)
    y: owner ? owner.y + Math.round((owner.height - height) / 2) : Math.round((Screen.height - height) / 2)

    FocusMark {
        host: dialog
    }

    ColumnLayout {
        id: stack
        x: dialog.margins
        y: dialog.margins
        width: dialog.dialogWidth - 2 * dialog.margins
        spacing: 14

        // Tab in a window with one control keeps the focus where it is, but the control is now
        // reached by key and shows its mark.
        Keys.onPressed: function (event) {
            const control = dialog.activeFocusControl
            if (control && (event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab)
                    && control.nextItemInFocusChain(event.key === Qt.Key_Tab) === control) {
                control.focusReason = Qt.TabFocusReason
                event.accepted = true
            }
        }
    }
}
