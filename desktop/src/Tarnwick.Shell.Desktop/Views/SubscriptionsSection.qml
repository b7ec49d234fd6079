import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Tarnwick.Desktop
import Tarnwick.Shell.Desktop

// The side column's subscriptions: a heading with the refresh button, and the list or its note.
ColumnLayout {
    id: panel

    required property MainViewModel viewModel
    // A double-click used the subscription: the terminal takes the keys again.
    signal used

    function select(row) {
        if (row >= 0 && row < panel.viewModel.subscriptions.count)
            panel.viewModel.selectedSubscription = panel.viewModel.subscriptions.at(row) as SubscriptionItemViewModel
    }

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        // As high as its content: the list below takes the height.
        Layout.fillHeight: false
        ColumnLabel {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: "SUBSCRIPTIONS"
        }
        Button {
            objectName: "RefreshSubscriptionsButton"
            text: "⟳"
            flat: true
            font.pixelSize: 14
            topPadding: 2
            bottomPadding: 2
            enabled: panel.viewModel.refreshSubscriptionsCommand.canExecute
            onClicked: panel.viewModel.refreshSubscriptionsCommand.execute()
            ToolTip.visible: hovered
            ToolTip.text: "Read the subscriptions again (F5)"
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        // A long note stays inside the area.
        clip: true

        // Above the list, which moves down while it shows (a refresh, or one that failed), so the
        // note never covers the rows.
        MutedLabel {
            id: note
            objectName: "SubscriptionsNote"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 4
            textFormat: Text.PlainText
            visible: panel.viewModel.subscriptionsNote !== undefined && panel.viewModel.subscriptionsNote !== null
            text: visible ? panel.viewModel.subscriptionsNote : ""
        }

        ListView {
            id: list
            objectName: "SubscriptionList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: note.visible ? note.bottom : parent.top
            anchors.topMargin: note.visible ? note.anchors.margins : 0
            anchors.bottom: parent.bottom
            clip: true
            visible: count > 0
            model: panel.viewModel.subscriptions
            keyNavigationEnabled: false
            currentIndex: -1
            ScrollBar.vertical: OverflowScrollBar {
                id: scrollBar
            }

            Keys.onUpPressed: panel.select(panel.viewModel.subscriptions.indexOf(panel.viewModel.selectedSubscription) - 1)
            Keys.onDownPressed: panel.select(panel.viewModel.subscriptions.indexOf(panel.viewModel.selectedSubscription) + 1)
            Keys.onReturnPressed: panel.viewModel.useSubscriptionCommand.execute()
            Keys.onEnterPressed: panel.viewModel.useSubscriptionCommand.execute()

            // Rows reach the panel by its id, which qmllint of this Qt takes for an unqualified name.
            // qmllint disable unqualified
            delegate: ItemDelegate {
                id: row
                objectName: "SubscriptionRow"
                required property SubscriptionItemViewModel item
                required property int index
                width: ListView.view.width - scrollBar.shownWidth
                highlighted: row.item === panel.viewModel.selectedSubscription
                topPadding: 4
                bottomPadding: 4
                ToolTip.visible: hovered
                ToolTip.delay: 600
                ToolTip.text: "Double-click to make it the current subscription in the tab on show"
                contentItem: ColumnLayout {
                    spacing: 2
                    // Names and ids come from the service: one line each, whatever they hold.
                    Label {
                        Layout.fillWidth: true
                        text: OneLine.of(row.item.name)
                        textFormat: Text.PlainText
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    MutedLabel {
                        Layout.fillWidth: true
                        text: OneLine.of(row.item.description)
                        textFormat: Text.PlainText
                        font.pixelSize: 12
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
                    if (panel.viewModel.useSubscriptionCommand.canExecute) {
                        panel.viewModel.useSubscriptionCommand.execute()
                        panel.used()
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
                text: "Use in this tab"
                command: panel.viewModel.useSubscriptionCommand
                gesture: "Enter"
            }
            CommandMenuItem {
                text: "Copy id"
                command: panel.viewModel.copySubscriptionIdCommand
            }
        }
    }
}
