import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarnwick.Desktop

// The assistant's whole face: header, set-up card, the conversation, the error line and the
// question with its images. Everything the model wrote is shown as plain text.
Pane {
    id: panel

    property AssistantViewModel viewModel: null
    property bool canPopOut: false
    property bool canDock: false
    readonly property alias conversation: conversation
    readonly property alias question: question

    signal popOutRequested
    signal dockRequested

    readonly property string monoFamily: Theme.monoFamily

    // A selectable, wrapping, plain text (never markup).
    component PlainText: TextEdit {
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: Universal.foreground
        selectionColor: Universal.accent
        selectedTextColor: "white"
    }

    function scrollToEnd() {
        conversation.contentY = Math.max(0, conversation.contentHeight - conversation.height)
    }

    function openSettings() {
        if (!panel.viewModel || !panel.Window.window)
            return
        const dialog = settingsComponent.createObject(panel, {
            "owner": panel.Window.window,
            "viewModel": panel.viewModel.createSettings()
        })
        dialog.closing.connect(function () {
            panel.viewModel.refresh()
            question.forceActiveFocus()
            dialog.destroy()
        })
        dialog.show()
        dialog.requestActivate()
    }

    function addImages() {
        if (!panel.viewModel || !panel.Window.window)
            return
        const picker = pickerComponent.createObject(panel)
        picker.accepted.connect(function () {
            AssistantAttach.attachFiles(panel.viewModel, picker.selectedFiles)
            picker.destroy()
        })
        picker.rejected.connect(function () {
            picker.destroy()
        })
        picker.open()
    }

    function sendIfPossible() {
        if (panel.viewModel && panel.viewModel.sendCommand.canExecute)
            panel.viewModel.sendCommand.execute(null)
    }

    readonly property QtObject hostWindow: panel.Window.window
    onHostWindowChanged: AssistantAttach.watchDrops(panel.hostWindow)

    onViewModelChanged: {
        if (panel.viewModel)
            panel.viewModel.useClipboardWhenUnset()
    }

    padding: 12
    implicitWidth: 400
    background: Rectangle {
        color: Universal.background
    }

    Component {
        id: settingsComponent
        AssistantSettingsWindow {}
    }
    Component {
        id: pickerComponent
        FileDialog {
            title: "Add an image"
            fileMode: FileDialog.OpenFiles
            nameFilters: ["Images (*.png *.jpg *.jpeg *.gif *.webp)"]
        }
    }
    // Each bubble added or removed brings the end into view, once the layout has grown to hold it:
    // until the next frame is laid out, every growth of the conversation scrolls again. Text streaming
    // into a bubble later does not scroll.
    property bool followEnd: false
    Connections {
        target: panel.viewModel ? panel.viewModel.messages : null
        function onCollectionChanged() {
            panel.followEnd = true
            panel.scrollToEnd()
        }
    }
    Connections {
        target: panel.hostWindow
        function onAfterAnimating() {
            panel.followEnd = false
        }
    }

    DropArea {
        anchors.fill: parent
        onEntered: function (drag) {
            drag.accepted = AssistantAttach.acceptsDrag(drag.formats, drag.hasUrls)
        }
        onDropped: function (drop) {
            if (!panel.viewModel)
                return
            if (drop.hasUrls)
                AssistantAttach.attachFiles(panel.viewModel, drop.urls)
            else
                AssistantAttach.attachDroppedBitmap(panel.viewModel)
            drop.accept(Qt.CopyAction)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        // Header
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    text: "Tarnwick AI Assistant"
                    font.weight: Font.DemiBold
                }
                MutedLabel {
                    objectName: "UsingText"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    visible: panel.viewModel !== null && panel.viewModel.isSetUp
                    text: panel.viewModel ? panel.viewModel.using : ""
                }
            }
            IconButton {
                objectName: "ClearButton"
                iconName: "IconClear"
                text: "Clear"
                ToolTip.visible: hovered
                ToolTip.text: "Clear the conversation"
                enabled: panel.viewModel !== null && panel.viewModel.clearCommand.canExecute
                onClicked: panel.viewModel.clearCommand.execute(null)
            }
            IconButton {
                objectName: "SettingsButton"
                iconName: "IconSettings"
                text: "Settings"
                ToolTip.visible: hovered
                ToolTip.text: "Settings: the provider, the model and your key"
                onClicked: panel.openSettings()
            }
            IconButton {
                objectName: "PopOutButton"
                iconName: "IconPopOut"
                text: "Pop out"
                visible: panel.canPopOut
                ToolTip.visible: hovered
                ToolTip.text: "Pop out: show the assistant in a window of its own"
                onClicked: panel.popOutRequested()
            }
            IconButton {
                objectName: "DockButton"
                iconName: "IconDock"
                text: "Dock"
                visible: panel.canDock
                ToolTip.visible: hovered
                ToolTip.text: "Dock: put the assistant back beside the tool"
                onClicked: panel.dockRequested()
            }
        }

        // Conversation
        Flickable {
            id: conversation
            objectName: "Conversation"
            readonly property real availableWidth: width - 12
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: conversationStack.implicitHeight
            onContentHeightChanged: if (panel.followEnd) panel.scrollToEnd()
            boundsBehavior: Flickable.StopAtBounds
            // Off, not as-needed, while all fits: the style fades an as-needed bar out only after seconds,
            // drawing its handle the full height meanwhile.
            ScrollBar.vertical: ScrollBar {
                policy: conversation.contentHeight > conversation.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: conversationStack
                width: conversation.availableWidth
                spacing: 0

                Card {
                    objectName: "SetUpCard"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    visible: panel.viewModel === null || !panel.viewModel.isSetUp
                    ColumnLayout {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 8
                        Label {
                            text: "Bring your own key"
                            font.weight: Font.DemiBold
                        }
                        MutedLabel {
                            Layout.fillWidth: true
                            text: "Pick Anthropic or OpenAI, name a model, and paste your key. Tarnwick keeps the key in the system's secure store and sends it only to that provider, with what you are looking at as context. Secret values and passwords never leave."
                        }
                        Button {
                            objectName: "SetUpButton"
                            text: "Set up the assistant"
                            highlighted: true
                            onClicked: panel.openSettings()
                        }
                    }
                }
                MutedLabel {
                    Layout.fillWidth: true
                    Layout.bottomMargin: 12
                    visible: panel.viewModel !== null && panel.viewModel.isSetUp && panel.viewModel.isEmpty
                    text: "Ask about what you are looking at. The assistant sees the objects in view, never your data or your secrets."
                }
                Repeater {
                    model: panel.viewModel ? panel.viewModel.messages : null
                    // qmllint disable unqualified
                    delegate: AssistantBubble {
                        id: messageBubble
                        required property AssistantMessageViewModel item
                        message: messageBubble.item
                        conversation: panel.viewModel
                        monoFamily: panel.monoFamily
                        availableWidth: conversationStack.width
                    }
                    // qmllint enable unqualified
                }
            }
        }

        ErrorLabel {
            objectName: "ErrorText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            visible: panel.viewModel !== null && panel.viewModel.error !== undefined && panel.viewModel.error !== null
            text: visible ? panel.viewModel.error : ""
        }

        // Question
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Flow {
                objectName: "AttachedImages"
                Layout.fillWidth: true
                visible: panel.viewModel !== null && panel.viewModel.hasAttached
                Repeater {
                    model: panel.viewModel ? panel.viewModel.attached : null
                    // qmllint disable unqualified
                    delegate: AssistantThumb {
                        id: attachedThumb
                        required property AssistantImageViewModel item
                        image: attachedThumb.item
                        conversation: panel.viewModel
                        removable: true
                    }
                    // qmllint enable unqualified
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                ScrollView {
                    id: questionView
                    Layout.fillWidth: true
                    Layout.maximumHeight: 120
                    Layout.preferredHeight: Math.min(120, question.implicitHeight)
                    // Off while all fits: an as-needed bar fades out only after seconds, drawing its
                    // handle the full height meanwhile.
                    ScrollBar.vertical.policy: questionView.contentHeight > questionView.availableHeight
                                               ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    TextArea {
                        id: question
                        objectName: "Question"
                        // The style's placeholder keeps to one line and cuts the sentence with an ellipsis
                        // after its full stop; this one wraps, and the box grows to hold it.
                        implicitHeight: Math.max(contentHeight + topPadding + bottomPadding,
                                                 implicitBackgroundHeight + topInset + bottomInset,
                                                 hint.implicitHeight + topPadding + bottomPadding)
                        wrapMode: TextArea.Wrap
                        textFormat: TextEdit.PlainText
                        // What a screen reader says of the box, as it would of the style's placeholder.
                        Accessible.name: hint.text
                        enabled: panel.viewModel !== null && panel.viewModel.isSetUp
                        text: panel.viewModel ? panel.viewModel.input : ""
                        onTextChanged: if (panel.viewModel && panel.viewModel.input !== text) panel.viewModel.input = text
                        Text {
                            id: hint
                            objectName: "QuestionPlaceholder"
                            x: question.leftPadding
                            y: question.topPadding
                            width: question.width - question.leftPadding - question.rightPadding
                            text: "Ask the assistant. Ctrl+Enter sends. Paste or drop a screenshot to ask about it."
                            font: question.font
                            color: question.placeholderTextColor
                            wrapMode: Text.Wrap
                            visible: !question.length && !question.preeditText
                            Accessible.ignored: true
                        }
                        Keys.onPressed: function (event) {
                            const ctrl = (event.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) !== 0
                            if (ctrl && event.key === Qt.Key_V) {
                                if (panel.viewModel && AssistantAttach.tryAttachClipboard(panel.viewModel))
                                    event.accepted = true
                            } else if (ctrl && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)) {
                                event.accepted = true
                                panel.sendIfPossible()
                            }
                        }
                    }
                }
                IconButton {
                    objectName: "AddImageButton"
                    Layout.alignment: Qt.AlignBottom
                    iconName: "IconImage"
                    text: "Add an image"
                    enabled: panel.viewModel !== null && panel.viewModel.isSetUp
                    ToolTip.visible: hovered
                    ToolTip.text: "Add an image: a screenshot or a picture to ask about"
                    onClicked: panel.addImages()
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignBottom
                    Button {
                        objectName: "AskButton"
                        text: "Ask"
                        highlighted: true
                        visible: panel.viewModel === null || !panel.viewModel.isBusy
                        enabled: panel.viewModel !== null && panel.viewModel.sendCommand.canExecute
                        onClicked: panel.viewModel.sendCommand.execute(null)
                    }
                    Button {
                        objectName: "StopButton"
                        text: "Stop"
                        visible: panel.viewModel !== null && panel.viewModel.isBusy
                        enabled: panel.viewModel !== null && panel.viewModel.askCancelCommand.canExecute
                        onClicked: panel.viewModel.askCancelCommand.execute(null)
                    }
                }
            }
        }
    }
}
