import QtQuick
import Tarnwick.Desktop

// The assistant popped out into a window of its own; Dock (or any close) puts it back.
ThemedWindow {
    id: window

    property Window owner: null
    property AssistantViewModel viewModel: null
    readonly property alias panel: panel

    title: "Tarnwick AI Assistant"
    width: 520
    height: 720
    minimumWidth: 320
    minimumHeight: 400
    transientParent: owner
    // On X11 only a dialog-type window is recorded as owned by its transient parent, and so kept
    // above it; the hints keep it an ordinary window to the user (not modal, minimize, maximize).
    flags: Qt.Dialog | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinMaxButtonsHint
           | Qt.WindowCloseButtonHint
    x: owner ? owner.x + Math.round((owner.width - width) / 2) : Math.round((Screen.width - width) / 2)
    y: owner ? owner.y + Math.round((owner.height - height) / 2) : Math.round((Screen.height - height) / 2)

    AssistantPanel {
        id: panel
        objectName: "Panel"
        anchors.fill: parent
        canDock: true
        viewModel: window.viewModel
        onDockRequested: window.close()
    }
}
