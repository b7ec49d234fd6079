import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Desktop

// A crash report, with ways to copy it, mail it to support and open the logs folder.
DialogWindow {
    id: window
    required property CrashWindowViewModel viewModel

    function onCopy() {
        window.viewModel.copy()
    }
    function onEmail() {
        window.viewModel.email()
    }
    function onOpenLogs() {
        window.viewModel.openLogs(window)
    }
    function onClose() {
        window.close()
    }

    title: window.viewModel.title
    dialogWidth: 680
    spacing: 10

    HeadingLabel {
        objectName: "HeadingText"
        Layout.fillWidth: true
        text: window.viewModel.headingText
        wrapMode: Text.Wrap
    }
    Label {
        objectName: "NoteText"
        Layout.fillWidth: true
        text: window.viewModel.noteText
        wrapMode: Text.Wrap
    }
    MutedLabel {
        Layout.fillWidth: true
        text: "The details hold no passwords, connection strings or tokens."
        font.pixelSize: 12
    }
    // A report longer or wider than the box shows its scroll bars at once: they tell that there
    // is more, and the style would otherwise show them only under the pointer.
    ScrollView {
        id: detailsView
        Layout.fillWidth: true
        Layout.preferredHeight: 260
        ScrollBar.horizontal.policy: detailsBox.implicitWidth > detailsView.availableWidth
                                     ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        ScrollBar.vertical.policy: detailsBox.implicitHeight > detailsView.availableHeight
                                   ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded

        TextArea {
            id: detailsBox
            objectName: "DetailsBox"
            text: window.viewModel.details
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.NoWrap
            font.family: Theme.monoFamily
            font.pixelSize: 12
        }
    }
    GridLayout {
        Layout.fillWidth: true
        Layout.topMargin: 4
        columns: 5
        columnSpacing: 8

        Button {
            objectName: "CopyButton"
            text: "Copy details"
            highlighted: true
            leftPadding: 14
            rightPadding: 14
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onCopy()
        }
        Button {
            objectName: "EmailButton"
            text: "Email support"
            leftPadding: 14
            rightPadding: 14
            topPadding: 5
            bottomPadding: 5
            ToolTip.visible: hovered
            ToolTip.text: window.viewModel.emailToolTip
            onClicked: window.onEmail()
        }
        Button {
            objectName: "OpenLogsButton"
            text: "Open logs folder"
            leftPadding: 14
            rightPadding: 14
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onOpenLogs()
        }
        MutedLabel {
            objectName: "StatusText"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Layout.leftMargin: 4
            text: window.viewModel.statusText
        }
        Button {
            objectName: "CloseButton"
            text: "Close"
            focus: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onClose()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.onClose()
    }
}
