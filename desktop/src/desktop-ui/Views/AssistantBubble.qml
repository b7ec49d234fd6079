import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Tarnwick.Desktop

// One bubble: questions on the right on a filled background, answers on the left outlined,
// actions on the left outlined and filled. At most 720 wide, 40 away from the far side.
Rectangle {
    id: bubble

    property AssistantMessageViewModel message: null
    property AssistantViewModel conversation: null
    property string monoFamily
    property real availableWidth: 400

    readonly property real widest: Math.max(0, Math.min(720, availableWidth - 40))

    Layout.alignment: message && message.isUser ? Qt.AlignRight : Qt.AlignLeft
    Layout.bottomMargin: 8
    Layout.preferredWidth: message && message.isUser ? Math.min(widest, Math.max(stack.implicitWidth, 60) + 20) : widest
    implicitHeight: stack.implicitHeight + 16
    radius: 6
    color: message && (message.isUser || message.isAction) ? Universal.chromeMediumLowColor : "transparent"
    border.width: message && !message.isUser ? 1 : 0
    border.color: Universal.baseLowColor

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

    ColumnLayout {
        id: stack
        x: 10
        y: 8
        width: bubble.width - 20
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            ColumnLabel {
                objectName: "WhoText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: bubble.message ? bubble.message.who : ""
            }
            IconButton {
                objectName: "CopyButton"
                iconName: "IconCopy"
                text: "Copy"
                visible: bubble.message !== null && bubble.message.canCopy
                ToolTip.visible: hovered
                ToolTip.text: "Copy"
                onClicked: bubble.conversation.copyCommand.execute(bubble.message)
            }
        }
        Flow {
            Layout.fillWidth: true
            visible: bubble.message !== null && bubble.message.hasImages
            Repeater {
                model: bubble.message ? bubble.message.images : []
                // qmllint disable unqualified
                delegate: AssistantThumb {
                    id: messageThumb
                    required property var modelData
                    image: messageThumb.modelData
                    conversation: bubble.conversation
                }
                // qmllint enable unqualified
            }
        }
        MutedLabel {
            text: "Thinking..."
            visible: bubble.message !== null && bubble.message.isAnswer && bubble.message.text === ""
        }
        RowLayout {
            Layout.fillWidth: true
            visible: bubble.message !== null && bubble.message.isAction
            PlainText {
                objectName: "ArgumentsText"
                Layout.fillWidth: true
                font.family: bubble.monoFamily
                font.pixelSize: 12
                color: Universal.baseMediumColor
                text: bubble.message ? bubble.message.arguments : ""
            }
            IconButton {
                Layout.alignment: Qt.AlignTop
                iconName: "IconCopy"
                text: "Copy the command"
                visible: bubble.message !== null && bubble.message.canCopyScript
                ToolTip.visible: hovered
                ToolTip.text: "Copy the command"
                onClicked: bubble.conversation.copyTextCommand.execute(bubble.message.script)
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            visible: bubble.message !== null && bubble.message.isPending
            RowLayout {
                spacing: 8
                Button {
                    objectName: "RunButton"
                    text: "Run"
                    highlighted: true
                    onClicked: bubble.message.runCommand.execute(null)
                }
                Button {
                    objectName: "SkipButton"
                    text: "Skip"
                    onClicked: bubble.message.skipCommand.execute(null)
                }
            }
            MutedLabel {
                Layout.fillWidth: true
                font.pixelSize: 12
                text: "This changes something. Run it, skip it, or type what to do instead."
            }
        }
        ScrollView {
            id: resultView
            Layout.fillWidth: true
            Layout.maximumHeight: 140
            Layout.preferredHeight: Math.min(140, resultText.implicitHeight)
            visible: bubble.message !== null && bubble.message.isAction
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            // Off while all fits (an as-needed bar draws a full-height handle while it fades).
            ScrollBar.vertical.policy: resultView.contentHeight > resultView.availableHeight
                                       ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            PlainText {
                id: resultText
                objectName: "ResultText"
                width: parent ? parent.width : 0
                font.pixelSize: 12
                text: bubble.message && bubble.message.result !== undefined && bubble.message.result !== null
                      ? bubble.message.result : ""
            }
        }
        Repeater {
            model: bubble.message ? bubble.message.blocks : null
            // qmllint disable unqualified
            delegate: Item {
                id: blockItem
                required property AssistantBlockViewModel item
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                implicitHeight: item.isCode ? codeFrame.implicitHeight : proseText.implicitHeight
                implicitWidth: item.isCode ? codeFrame.implicitWidth : proseText.implicitWidth

                PlainText {
                    id: proseText
                    objectName: "ProseText"
                    width: parent.width
                    visible: !blockItem.item.isCode
                }
                InlineCode {
                    target: proseText
                    // An item's colour: the theme reaches items, not this object.
                    background: codeFrame.color
                    text: blockItem.item.isCode ? "" : blockItem.item.text
                }
                Rectangle {
                    id: codeFrame
                    width: parent.width
                    visible: blockItem.item.isCode
                    radius: 4
                    color: Universal.chromeMediumLowColor
                    implicitHeight: codeStack.implicitHeight + 12
                    implicitWidth: codeStack.implicitWidth + 16
                    ColumnLayout {
                        id: codeStack
                        x: 8
                        y: 6
                        width: parent.width - 16
                        spacing: 0
                        RowLayout {
                            Layout.fillWidth: true
                            ColumnLabel {
                                Layout.fillWidth: true
                                Layout.alignment: Qt.AlignVCenter
                                textFormat: Text.PlainText
                                text: blockItem.item.language
                            }
                            IconButton {
                                iconName: "IconCopy"
                                text: "Copy"
                                ToolTip.visible: hovered
                                ToolTip.text: "Copy the code"
                                onClicked: bubble.conversation.copyTextCommand.execute(blockItem.item.text)
                            }
                        }
                        PlainText {
                            objectName: "CodeText"
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            font.family: bubble.monoFamily
                            font.pixelSize: 12
                            text: blockItem.item.text
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
        MutedLabel {
            objectName: "NoteText"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            font.pixelSize: 12
            visible: bubble.message !== null && bubble.message.note !== undefined && bubble.message.note !== null
            text: visible ? bubble.message.note : ""
        }
    }
}
