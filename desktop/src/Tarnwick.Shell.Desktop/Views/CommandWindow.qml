import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Desktop
import Tarnwick.Shell.Desktop

// Adds or edits one saved command; refuses one that breaks the saved-command rules.
DialogWindow {
    id: window

    property string heading: "Command"
    property string existingCommand: ""
    property string existingName: ""
    // Read by the window service once the window has closed.
    property bool done: false
    property bool saved: false
    property string resultCommand: ""
    property string resultName: ""

    signal finished

    function onSave() {
        const command = commandBox.text
        const problem = CommandRules.problem(command)
        if (problem === "") {
            window.resultCommand = command.trim()
            window.resultName = nameBox.text.trim()
            window.finish(true)
            return
        }
        problemText.text = problem
        problemText.visible = true
        commandBox.forceActiveFocus()
    }
    function onCancel() {
        window.finish(false)
    }
    function finish(save) {
        if (window.done)
            return
        window.saved = save
        window.done = true
        window.finished()
        window.close()
    }

    title: window.heading
    dialogWidth: 560
    spacing: 10
    onClosing: window.finish(false)

    Component.onCompleted: commandBox.selectAll()

    HeadingLabel {
        objectName: "Heading"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: window.heading
    }
    MutedLabel {
        Layout.fillWidth: true
        font.pixelSize: 12
        text: "Command, on one line"
    }
    TextField {
        id: commandBox
        objectName: "CommandBox"
        Layout.fillWidth: true
        focus: true
        placeholderText: "Such as az group list --output table"
        font.family: Theme.monoFamily
        text: window.existingCommand
        onAccepted: window.onSave()
    }
    MutedLabel {
        Layout.fillWidth: true
        font.pixelSize: 12
        text: "Name, or leave it empty to show the command"
    }
    TextField {
        id: nameBox
        objectName: "NameBox"
        Layout.fillWidth: true
        placeholderText: "Such as Resource groups"
        text: window.existingName
        onAccepted: window.onSave()
    }
    ErrorLabel {
        id: problemText
        objectName: "Problem"
        Layout.fillWidth: true
        visible: false
    }
    MutedLabel {
        Layout.fillWidth: true
        font.pixelSize: 12
        text: "Saved commands are kept as plain text in the Tarnwick folder, so never put a password or key in one."
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 10
        Button {
            objectName: "SaveButton"
            text: "Save"
            highlighted: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onSave()
        }
        Button {
            objectName: "CancelButton"
            text: "Cancel"
            leftPadding: 16
            rightPadding: 16
            topPadding: 5
            bottomPadding: 5
            onClicked: window.onCancel()
        }
    }
    Shortcut {
        sequences: ["Escape"]
        onActivated: window.onCancel()
    }
}
