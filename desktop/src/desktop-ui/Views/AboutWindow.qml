import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import QtQuick.Layouts
import Tarnwick.Desktop

// The program's name, version, a note of the caller's, and the maker's two links.
DialogWindow {
    id: window

    property string name
    property string note

    title: "About " + window.name
    spacing: 10

    HeadingLabel {
        objectName: "NameText"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: window.name
    }
    MutedLabel {
        objectName: "VersionText"
        Layout.fillWidth: true
        text: AboutInfo.versionText
    }
    Label {
        objectName: "NoteText"
        Layout.fillWidth: true
        Layout.topMargin: 4
        wrapMode: Text.Wrap
        text: window.note
    }
    GridLayout {
        Layout.topMargin: 4
        columns: 2
        columnSpacing: 12
        MutedLabel {
            Layout.alignment: Qt.AlignVCenter
            text: "Website"
        }
        LinkButton {
            objectName: "WebsiteLink"
            Layout.alignment: Qt.AlignVCenter
            address: AboutInfo.websiteAddress
            text: AboutInfo.websiteText
        }
        MutedLabel {
            Layout.alignment: Qt.AlignVCenter
            text: "Support"
        }
        LinkButton {
            objectName: "SupportLink"
            Layout.alignment: Qt.AlignVCenter
            address: AboutInfo.supportLink(window.name)
            text: AboutInfo.supportText
        }
    }
    Button {
        objectName: "CloseButton"
        text: "Close"
        highlighted: true
        focus: true
        Layout.alignment: Qt.AlignRight
        Layout.topMargin: 6
        leftPadding: 16
        rightPadding: 16
        topPadding: 5
        bottomPadding: 5
        onClicked: window.close()
    }
    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.close()
    }
}
