import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Shapes
import Tarnwick.Desktop

// The account button: the user's photo in a circle or a person outline, the account text as its
// tool tip, and a menu to sign in or out, cancel a sign-in, check for updates and open the settings.
Item {
    id: root

    required property AccountViewModel account
    // Raised by "Settings..."; the window opens the settings.
    signal settingsClick()

    // The update window over the window holding the menu.
    function onUpdate() {
        const owner = root.Window.window
        if (!owner)
            return
        const window = updateComponent.createObject(owner, {"owner": owner})
        window.closing.connect(function () {
            window.destroy()
        })
        window.show()
        window.requestActivate()
    }

    function openMenu() {
        let widest = 0
        // Every entry counts, shown or not: while the menu is closed none of them is visible, and
        // the hidden ones are short.
        for (let i = 0; i < menu.count; ++i) {
            const entry = menu.itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth)
        }
        menu.width = Math.max(200, widest + menu.leftPadding + menu.rightPadding)
        menu.popup(button, button.width - menu.width, button.height)
    }

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Component {
        id: updateComponent
        UpdateWindow {
            viewModel: UpdateViewModel {}
        }
    }

    Button {
        id: button
        objectName: "AccountButton"
        implicitWidth: 34
        implicitHeight: 34
        // The style derives the vertical padding from the padding, less 4: a photo would spill over.
        padding: 0
        verticalPadding: 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        highlighted: root.account.isSignedIn
        Accessible.name: "Account"
        ToolTip.visible: hovered && !menu.visible
        ToolTip.text: root.account.accountText
        onClicked: root.openMenu()

        background: Rectangle {
            radius: 17
            color: button.highlighted
                   ? (button.down ? button.Universal.chromeHighColor : button.Universal.accent)
                   : (button.down ? button.Universal.baseMediumLowColor
                                  : button.hovered ? button.Universal.baseLowColor : button.Universal.chromeMediumColor)
        }

        contentItem: Item {
            implicitWidth: 34
            implicitHeight: 34

            Shape {
                objectName: "PersonIcon"
                width: 16
                height: 16
                anchors.centerIn: parent
                visible: !root.account.hasPhoto
                ShapePath {
                    fillColor: button.highlighted ? "white" : button.Universal.foreground
                    strokeWidth: -1
                    scale: Qt.size(16 / 24, 16 / 24)
                    PathSvg {
                        path: "M7.5,7 A4.5,4.5 0 1 0 16.5,7 A4.5,4.5 0 1 0 7.5,7 Z M3,21 C3,16.5 7,14 12,14 C17,14 21,16.5 21,21 Z"
                    }
                }
            }
            BitmapView {
                objectName: "Photo"
                anchors.fill: parent
                circle: true
                visible: root.account.hasPhoto
                image: ImageBytes.convert(root.account.photo)
            }
        }
    }

    ThemedMenu {
        id: menu
        objectName: "AccountMenu"

        // Hidden entries take no room and no keyboard stop.
        // Not a choice, so disabled; but it is read, so its texts are not dimmed as a disabled
        // Label would be. Its width is measured, not laid out, so the menu can fit it before it opens.
        GestureMenuItem {
            id: accountHeader
            objectName: "AccountHeader"
            readonly property bool hasTenant: root.account.tenantText !== undefined && root.account.tenantText !== null
            enabled: false
            visible: root.account.isSignedIn
            height: visible ? implicitHeight : 0
            // Its texts live in its own content, so a screen reader hears them only through this.
            Accessible.name: hasTenant ? accountMetrics.text + ", " + tenantMetrics.text : accountMetrics.text
            implicitWidth: leftPadding + rightPadding
                           + Math.ceil(Math.max(accountMetrics.advanceWidth, hasTenant ? tenantMetrics.advanceWidth : 0))

            TextMetrics {
                id: accountMetrics
                font.family: accountHeader.font.family
                font.pixelSize: accountHeader.font.pixelSize
                font.weight: Font.DemiBold
                text: root.account.accountText
            }
            TextMetrics {
                id: tenantMetrics
                font.family: accountHeader.font.family
                font.pixelSize: 12
                text: accountHeader.hasTenant ? root.account.tenantText : ""
            }
            contentItem: Column {
                spacing: 2
                Text {
                    text: accountMetrics.text
                    textFormat: Text.PlainText
                    font: accountMetrics.font
                    color: accountHeader.Universal.baseHighColor
                }
                Text {
                    visible: accountHeader.hasTenant
                    text: tenantMetrics.text
                    textFormat: Text.PlainText
                    font: tenantMetrics.font
                    color: accountHeader.Universal.baseMediumColor
                }
            }
        }
        MenuSeparator {
            visible: root.account.isSignedIn
            height: visible ? implicitHeight : 0
        }
        GestureMenuItem {
            objectName: "SignInItem"
            text: "Sign in"
            visible: !root.account.isSignedIn
            height: visible ? implicitHeight : 0
            enabled: !root.account.isSignedIn && root.account.signInCommand.canExecute
            onTriggered: root.account.signInCommand.execute()
        }
        GestureMenuItem {
            objectName: "CancelSignInItem"
            text: "Cancel sign in"
            visible: root.account.isBusy
            height: visible ? implicitHeight : 0
            enabled: root.account.isBusy && root.account.signInCancelCommand.canExecute
            onTriggered: root.account.signInCancelCommand.execute()
        }
        GestureMenuItem {
            objectName: "UpdateItem"
            text: "Check for updates..."
            onTriggered: root.onUpdate()
        }
        GestureMenuItem {
            objectName: "SettingsItem"
            text: "Settings..."
            onTriggered: root.settingsClick()
        }
        GestureMenuItem {
            objectName: "SignOutItem"
            text: "Sign out"
            visible: root.account.isSignedIn
            height: visible ? implicitHeight : 0
            enabled: root.account.isSignedIn && root.account.signOutCommand.canExecute
            onTriggered: root.account.signOutCommand.execute()
        }
    }
}
