import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import QtQuick.Window
import Tarnwick.Desktop
import Tarnwick.Shell.Desktop

// The program's main window: the menu bar and the account's error line on top, the open buttons
// on the left, and the welcome panel or the tabs with their terminal filling the rest.
ThemedWindow {
    id: window

    required property MainViewModel viewModel
    // Set once the user agreed to close; never cleared.
    property bool confirmed: false
    property ConfirmWindow question: null

    // The tab strip carries the view model to its tab headers, which (as delegates) reach no outer id.
    // The headers share the strip when they do not all fit, down to a least width; below that the
    // strip scrolls. It draws nothing outside its own area, and is as high as its headers (the
    // style's bar would be 48). That height is known from the headers' font before the first header
    // exists, so the terminal under the strip is laid out at its final size and a new tab's shell
    // starts at the size it keeps.
    component TabStrip: TabBar {
        id: strip
        property MainViewModel viewModel
        readonly property FontMetrics headerMetrics: FontMetrics {
            font.family: strip.font.family
            font.pixelSize: 16
        }
        readonly property real headerHeight: Math.max(40, Math.ceil(headerMetrics.height))
        clip: true
        implicitHeight: Math.max(headerHeight, contentHeight) + topPadding + bottomPadding
    }

    function runCommand(command) {
        if (command.canExecute)
            command.execute()
    }

    // The terminal of the tab on show, or null.
    function terminal() {
        return terminalArea.visible ? terminalArea : null
    }

    function focusTerminal() {
        const shown = window.terminal()
        if (shown)
            shown.forceActiveFocus()
    }

    // Settings over this window, from the File menu or the account menu.
    function showSettings() {
        const settings = settingsComponent.createObject(window, {
            "owner": window,
            "viewModel": window.viewModel.createSettings()
        })
        settings.closing.connect(function () {
            settings.destroy()
        })
        settings.show()
        settings.requestActivate()
    }

    function showAbout() {
        const about = aboutComponent.createObject(window, {
            "owner": window,
            "name": "Tarnwick Shell",
            "note": "Tarnwick signs in to Azure as you, and opens the same Cloud Shell as " + ShellLinks.cloudShellHost
                    + ". Your token never leaves the app, and what you type and what the shell prints are never logged."
        })
        about.closing.connect(function () {
            about.destroy()
        })
        about.show()
        about.requestActivate()
    }

    function askToClose() {
        if (window.question)
            return
        window.question = confirmComponent.createObject(window, {
            "owner": window,
            "question": "Close Tarnwick Shell?",
            "detail": "Your Cloud Shell tabs close, and anything running in them stops. Files in your clouddrive are kept."
        })
        window.question.answered.connect(function (yes) {
            const asked = window.question
            window.question = null
            asked.destroy()
            if (!yes)
                return
            window.confirmed = true
            window.viewModel.closeAll()
        })
        window.question.show()
        window.question.requestActivate()
    }

    title: "Tarnwick Shell"
    width: 1280
    height: 800
    minimumWidth: 900
    minimumHeight: 480

    Component.onCompleted: {
        window.x = Screen.virtualX + Math.round((Screen.width - window.width) / 2)
        window.y = Screen.virtualY + Math.round((Screen.height - window.height) / 2)
    }

    onClosing: function (close) {
        if (window.confirmed || !window.viewModel.anyTabOpen())
            return
        close.accepted = false
        window.askToClose()
    }

    Component {
        id: confirmComponent
        ConfirmWindow {}
    }
    Component {
        id: settingsComponent
        SettingsWindow {}
    }
    Component {
        id: aboutComponent
        AboutWindow {}
    }

    Connections {
        target: window.viewModel
        function onAllClosed() {
            window.close()
        }
        function onSelectedTabChanged() {
            tabBar.setCurrentIndex(window.viewModel.tabs.indexOf(window.viewModel.selectedTab))
            focusLater.restart()
        }
    }

    // Focuses the terminal once the tab change has reached it.
    Timer {
        id: focusLater
        interval: 0
        onTriggered: window.focusTerminal()
    }

    header: HeaderBar {
        GridLayout {
            anchors.fill: parent
            columns: 3
            columnSpacing: 12

            WindowMenuBar {
                objectName: "MenuBar"
                background: null

                ThemedMenu {
                    title: "File"
                    CommandMenuItem {
                        text: "New Cloud Shell"
                        command: window.viewModel.openCloudShellCommand
                        gesture: "Ctrl+Shift+T"
                    }
                    CommandMenuItem {
                        text: "New Cloud Shell (Bash)"
                        command: window.viewModel.openBashCommand
                        gesture: "Ctrl+Shift+B"
                    }
                    CommandMenuItem {
                        text: "New Cloud Shell (PowerShell)"
                        command: window.viewModel.openPowerShellCommand
                        gesture: "Ctrl+Shift+P"
                    }
                    CommandMenuItem {
                        text: "New local terminal"
                        command: window.viewModel.openLocalCommand
                        gesture: "Ctrl+Shift+L"
                    }
                    CommandMenuItem {
                        text: "Close tab"
                        command: window.viewModel.closeTabCommand
                        gesture: "Ctrl+Shift+W"
                    }
                    MenuSeparator {}
                    Action {
                        text: "Settings..."
                        onTriggered: window.showSettings()
                    }
                    MenuSeparator {}
                    Action {
                        text: "Exit"
                        onTriggered: window.close()
                    }
                }
                ThemedMenu {
                    title: "Edit"
                    Action {
                        text: "Copy    Ctrl+Shift+C"
                        onTriggered: {
                            const shown = window.terminal()
                            if (shown)
                                shown.copyAsync()
                        }
                    }
                    Action {
                        text: "Paste    Ctrl+Shift+V"
                        onTriggered: {
                            const shown = window.terminal()
                            if (shown)
                                shown.pasteAsync()
                        }
                    }
                    Action {
                        text: "Select all"
                        onTriggered: {
                            const shown = window.terminal()
                            if (shown)
                                shown.selectAll()
                        }
                    }
                }
                ThemedMenu {
                    title: "Shell"
                    CommandMenuItem {
                        text: "Use subscription in this tab"
                        command: window.viewModel.useSubscriptionCommand
                    }
                    CommandMenuItem {
                        text: "Copy subscription id"
                        command: window.viewModel.copySubscriptionIdCommand
                    }
                    CommandMenuItem {
                        text: "Refresh subscriptions"
                        command: window.viewModel.refreshSubscriptionsCommand
                        gesture: "F5"
                    }
                    MenuSeparator {}
                    CommandMenuItem {
                        text: "Add command..."
                        command: window.viewModel.addCommandCommand
                        gesture: "Ctrl+Shift+N"
                    }
                    CommandMenuItem {
                        text: "Edit command..."
                        command: window.viewModel.editCommandCommand
                    }
                    CommandMenuItem {
                        text: "Remove command"
                        command: window.viewModel.removeCommandCommand
                    }
                    MenuSeparator {}
                    CommandMenuItem {
                        text: "Paste command into this tab"
                        command: window.viewModel.pasteCommandCommand
                    }
                    CommandMenuItem {
                        text: "Run command in this tab"
                        command: window.viewModel.runCommandCommand
                        gesture: "Ctrl+Shift+R"
                    }
                }
                ThemedMenu {
                    title: "View"
                    CommandMenuItem {
                        text: "AI Assistant"
                        command: window.viewModel.toggleAssistantCommand
                        gesture: "Ctrl+Shift+A"
                    }
                }
                ThemedMenu {
                    title: "Help"
                    Action {
                        text: "Tarnwick Shell help"
                        onTriggered: Qt.openUrlExternally(ShellLinks.help("shell"))
                    }
                    Action {
                        text: "About Tarnwick Shell"
                        onTriggered: window.showAbout()
                    }
                }
            }

            ErrorLabel {
                objectName: "AccountError"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter | Qt.AlignRight
                horizontalAlignment: Text.AlignRight
                visible: window.viewModel.account.error !== undefined && window.viewModel.account.error !== null
                text: visible ? window.viewModel.account.error : ""
            }

            AccountMenu {
                objectName: "AccountMenu"
                // Fills what the error line leaves, so the button sits at the right edge.
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                account: window.viewModel.account
                onSettingsClick: window.showSettings()
            }
        }
    }

    footer: StatusBar {
        objectName: "StatusBar"

        ToolButton {
            objectName: "AssistantToggle"
            checkable: true
            checked: window.viewModel.showAssistant
            onToggled: window.viewModel.showAssistant = checked
            // A status bar's compact button: no least size of the style's own.
            leftPadding: 8
            rightPadding: 8
            topPadding: 1
            bottomPadding: 1
            font.pixelSize: 12
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            Accessible.name: "AI Assistant"
            ToolTip.visible: hovered
            ToolTip.text: "Ask about the tab on show, run a command through it, or read what it printed (Ctrl+Shift+A)"
            contentItem: Icon {
                name: "IconAssistant"
                size: 14
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // The side column, 300 wide with its margins.
        ColumnLayout {
            Layout.preferredWidth: 300 - 2 * 12
            Layout.maximumWidth: 300 - 2 * 12
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 6

            ColumnLabel {
                text: "OPEN"
            }
            // Layouts in a layout fill its height unless told not to: these rows keep to their
            // content and leave the height to the lists.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 6
                Button {
                    objectName: "SideBashButton"
                    Layout.fillWidth: true
                    text: "Cloud Shell (Bash)"
                    enabled: window.viewModel.openBashCommand.canExecute
                    onClicked: window.runCommand(window.viewModel.openBashCommand)
                    ToolTip.visible: hovered
                    ToolTip.text: "A new Cloud Shell tab with Bash (Ctrl+Shift+B)"
                }
                Button {
                    objectName: "SidePowerShellButton"
                    Layout.fillWidth: true
                    text: "Cloud Shell (PowerShell)"
                    enabled: window.viewModel.openPowerShellCommand.canExecute
                    onClicked: window.runCommand(window.viewModel.openPowerShellCommand)
                    ToolTip.visible: hovered
                    ToolTip.text: "A new Cloud Shell tab with PowerShell (Ctrl+Shift+P)"
                }
                Button {
                    objectName: "SideLocalButton"
                    Layout.fillWidth: true
                    text: "Local terminal"
                    enabled: window.viewModel.openLocalCommand.canExecute
                    onClicked: window.runCommand(window.viewModel.openLocalCommand)
                    ToolTip.visible: hovered
                    ToolTip.text: "A terminal on this machine, where az uses your own az login (Ctrl+Shift+L)"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: false
                spacing: 4
                ErrorLabel {
                    objectName: "ErrorText"
                    Layout.fillWidth: true
                    visible: window.viewModel.error !== undefined && window.viewModel.error !== null
                    text: visible ? window.viewModel.error : ""
                }
                // Shown in the status bar.
                StatusNote {
                    objectName: "MessageNote"
                    Layout.fillWidth: true
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    color: Universal.baseMediumColor
                    text: window.viewModel.message !== undefined && window.viewModel.message !== null
                          ? window.viewModel.message : ""
                }
            }
            // The two lists share the height left equally (the layout shares it in proportion to
            // the preferred heights, so both prefer the same), each at least as high as its heading
            // and the saved commands' hint while there are none.
            SubscriptionsSection {
                id: subscriptionsSection
                viewModel: window.viewModel
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: Math.max(subscriptionsSection.implicitHeight, commandsSection.implicitHeight)
                Layout.minimumHeight: subscriptionsSection.implicitHeight
                onUsed: window.focusTerminal()
            }
            CommandsSection {
                id: commandsSection
                viewModel: window.viewModel
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: Math.max(subscriptionsSection.implicitHeight, commandsSection.implicitHeight)
                Layout.minimumHeight: commandsSection.implicitHeight
                onPasted: window.focusTerminal()
            }
        }

        // The welcome panel or the tabs.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 12

            ColumnLayout {
                id: welcomePanel
                objectName: "WelcomePanel"
                anchors.centerIn: parent
                width: Math.min(520, parent.width)
                spacing: 14
                visible: !window.viewModel.hasTabs

                HeadingLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: "Azure Cloud Shell, right here"
                }
                MutedLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Open your Cloud Shell, Bash or PowerShell, signed in as you, with your clouddrive files and every tool Cloud Shell has. No browser tab to keep open. Or open a terminal on this machine. Open as many tabs as you like."
                }
                // One centred row where it fits; beside a wide assistant a centred column rather than
                // cutting a button off.
                GridLayout {
                    objectName: "WelcomeButtons"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: welcomePanel.width
                    columns: welcomeBash.implicitWidth + welcomePowerShell.implicitWidth + welcomeLocal.implicitWidth
                        + 2 * columnSpacing <= welcomePanel.width ? 3 : 1
                    columnSpacing: 10
                    rowSpacing: 10
                    Button {
                        id: welcomeBash
                        Layout.alignment: Qt.AlignHCenter
                        objectName: "WelcomeBashButton"
                        text: "Cloud Shell (Bash)"
                        highlighted: true
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 6
                        bottomPadding: 6
                        enabled: window.viewModel.openBashCommand.canExecute
                        onClicked: window.runCommand(window.viewModel.openBashCommand)
                    }
                    Button {
                        id: welcomePowerShell
                        Layout.alignment: Qt.AlignHCenter
                        objectName: "WelcomePowerShellButton"
                        text: "Cloud Shell (PowerShell)"
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 6
                        bottomPadding: 6
                        enabled: window.viewModel.openPowerShellCommand.canExecute
                        onClicked: window.runCommand(window.viewModel.openPowerShellCommand)
                    }
                    Button {
                        id: welcomeLocal
                        Layout.alignment: Qt.AlignHCenter
                        objectName: "WelcomeLocalButton"
                        text: "Local terminal"
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 6
                        bottomPadding: 6
                        enabled: window.viewModel.openLocalCommand.canExecute
                        onClicked: window.runCommand(window.viewModel.openLocalCommand)
                    }
                }
                MutedLabel {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 12
                    text: "The first time, set Cloud Shell up once at " + ShellLinks.cloudShellHost
                          + ": choose Bash or PowerShell, and how to keep files."
                }
            }

            ColumnLayout {
                objectName: "TabArea"
                anchors.fill: parent
                spacing: 0
                visible: window.viewModel.hasTabs

                TabStrip {
                    id: tabBar
                    viewModel: window.viewModel
                    objectName: "TabStrip"
                    Layout.fillWidth: true
                    onCurrentIndexChanged: {
                        const chosen = window.viewModel.tabs.at(currentIndex)
                        if (chosen && chosen !== window.viewModel.selectedTab)
                            window.viewModel.selectedTab = chosen
                    }

                    Repeater {
                        model: window.viewModel.tabs
                        delegate: TabButton {
                            id: header
                            required property ShellTabViewModel item
                            // The close button's tool tip, not the header's, while the pointer is on it.
                            property bool closeHovered: false
                            font.pixelSize: 16
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 0
                            bottomPadding: 0
                            implicitHeight: Math.max(40, implicitBackgroundHeight + topInset + bottomInset,
                                                     implicitContentHeight + topPadding + bottomPadding)
                            width: {
                                const strip = header.TabBar.tabBar
                                if (!strip || strip.count === 0)
                                    return implicitWidth
                                const share = (strip.availableWidth - strip.spacing * (strip.count - 1)) / strip.count
                                return Math.min(implicitWidth, Math.max(96, share))
                            }
                            ToolTip.visible: hovered && !closeHovered
                            ToolTip.text: header.item.stateText
                            contentItem: RowLayout {
                                spacing: 8
                                Label {
                                    Layout.alignment: Qt.AlignVCenter
                                    Layout.fillWidth: true
                                    elide: Text.ElideRight
                                    text: header.item.title
                                    textFormat: Text.PlainText
                                    color: header.checked ? header.Universal.foreground : header.Universal.baseMediumColor
                                }
                                Button {
                                    objectName: "CloseTabButton"
                                    Layout.alignment: Qt.AlignVCenter
                                    text: "×"
                                    flat: true
                                    font.pixelSize: 14
                                    leftPadding: 4
                                    rightPadding: 4
                                    topPadding: 0
                                    bottomPadding: 0
                                    implicitWidth: implicitContentWidth + leftPadding + rightPadding
                                    implicitHeight: implicitContentHeight + topPadding + bottomPadding
                                    background: null
                                    focusPolicy: Qt.NoFocus
                                    ToolTip.visible: hovered
                                    ToolTip.text: "Close this tab (Ctrl+Shift+W)"
                                    onHoveredChanged: header.closeHovered = hovered
                                    // qmllint disable unqualified
                                    onClicked: window.viewModel.closeTab(header.item)
                                    // qmllint enable unqualified
                                }
                            }
                        }
                    }
                }

                // The terminal of the tab on show.
                TerminalView {
                    id: terminalArea
                    objectName: "Terminal"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    tab: window.viewModel.selectedTab ? window.viewModel.selectedTab.tab : null
                }
            }
        }

        // The assistant, docked at the right.
        AssistantDock {
            id: assistantDock
            objectName: "AssistantDock"
            Layout.fillHeight: true
            Layout.preferredWidth: assistantDock.dockWidth
            Layout.minimumWidth: assistantDock.dockWidth
            Layout.maximumWidth: assistantDock.dockWidth
            visible: window.viewModel.showAssistant
            assistant: window.viewModel.assistant
        }
    }
}
