import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Tarnwick.Desktop
import Tarnwick.Shell.Desktop

// The side column's saved commands: a heading with the add button, and the list or a hint.
ColumnLayout {
    id: panel

    required property MainViewModel viewModel
    // A double-click pasted the command: the terminal takes the keys again.
    signal pasted

    function select(row) {
        if (row >= 0 && row < panel.viewModel.commands.count)
            panel.viewModel.selectedCommand = panel.viewModel.commands.at(row) as CommandItemViewModel
    }

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        // As high as its content: the list below takes the height.
        Layout.fillHeight: false
        ColumnLabel {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: "SAVED COMMANDS"
        }
        Button {
            objectName: "AddCommandButton"
            text: "+"
            flat: true
            font.pixelSize: 16
            topPadding: 2
            bottomPadding: 2
            enabled: panel.viewModel.addCommandCommand.canExecute
            onClicked: panel.viewModel.addCommandCommand.execute()
            ToolTip.visible: hovered
            ToolTip.text: "Save a command you run often (Ctrl+Shift+N)"
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        // The hint and its button stay whole however low the window.
        Layout.minimumHeight: empty.visible ? empty.implicitHeight : 0

        ColumnLayout {
            id: empty
            objectName: "CommandsEmpty"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 10
            visible: panel.viewModel.commands.count === 0

            MutedLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Keep the one line commands you run often, such as az group list --output table. Double-click one to paste it into the tab on show."
            }
            Button {
                objectName: "EmptyAddCommandButton"
                Layout.alignment: Qt.AlignHCenter
                text: "Add command..."
                leftPadding: 16
                rightPadding: 16
                topPadding: 6
                bottomPadding: 6
                enabled: panel.viewModel.addCommandCommand.canExecute
                onClicked: panel.viewModel.addCommandCommand.execute()
            }
        }

        ListView {
            id: list
            objectName: "CommandList"
            anchors.fill: parent
            clip: true
            visible: count > 0
            model: panel.viewModel.commands
            keyNavigationEnabled: false
            currentIndex: -1
            ScrollBar.vertical: OverflowScrollBar {
                id: scrollBar
            }

            Keys.onUpPressed: panel.select(panel.viewModel.commands.indexOf(panel.viewModel.selectedCommand) - 1)
            Keys.onDownPressed: panel.select(panel.viewModel.commands.indexOf(panel.viewModel.selectedCommand) + 1)
            Keys.onReturnPressed: panel.viewModel.pasteCommandCommand.execute()
            Keys.onEnterPressed: panel.viewModel.pasteCommandCommand.execute()
            Keys.onDeletePressed: panel.viewModel.removeCommandCommand.execute()
            Keys.onPressed: function (event) {
                if (event.key === Qt.Key_F2) {
                    panel.viewModel.editCommandCommand.execute()
                    event.accepted = true
                }
            }

            // Rows reach the panel by its id, which qmllint of this Qt takes for an unqualified name.
            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: row
                objectName: "CommandRow"
                required property CommandItemViewModel item
                required property int index
                width: ListView.view.width - scrollBar.shownWidth
                highlighted: row.item === panel.viewModel.selectedCommand
                topPadding: 4
                bottomPadding: 4
                contentItem: ColumnLayout {
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: row.item.label
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                        ToolTip.delay: 600
                        ToolTip.text: row.item.commandText
                        HoverHandler {
                            onHoveredChanged: parent.ToolTip.visible = hovered
                        }
                    }
                    MutedLabel {
                        Layout.fillWidth: true
                        visible: row.item.hasDetail
                        text: row.item.hasDetail ? row.item.detail : ""
                        font.pixelSize: 12
                        font.family: Theme.monoFamily
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                }
                onClicked: {
                    panel.select(row.index)
                    list.forceActiveFocus()
                }
                onDoubleClicked: {
                    panel.select(row.index)
                    if (panel.viewModel.pasteCommandCommand.canExecute) {
                        panel.viewModel.pasteCommandCommand.execute()
                        panel.pasted()
                    }
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    onTapped: {
                        panel.select(row.index)
                        menu.popup()
                    }
                }
            }
            // qmllint enable unqualified
        }

        ThemedMenu {
            id: menu
            CommandMenuItem {
                text: "Paste into this tab"
                command: panel.viewModel.pasteCommandCommand
                gesture: "Enter"
            }
            CommandMenuItem {
                text: "Run in this tab"
                command: panel.viewModel.runCommandCommand
                gesture: "Ctrl+Shift+R"
            }
            MenuSeparator {}
            CommandMenuItem {
                text: "Edit command..."
                command: panel.viewModel.editCommandCommand
                gesture: "F2"
            }
            CommandMenuItem {
                text: "Remove command"
                command: panel.viewModel.removeCommandCommand
                gesture: "Delete"
            }
        }
    }
}
