import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Desktop

// A yes/no question. Enter and Escape both answer no.
DialogWindow {
    id: window
    property alias question: questionText.text
    property alias detail: detailText.text
    property bool answeredYes: false
    property bool finished: false

    signal answered(bool yes)

    function onYes() {
        window.finish(true)
    }
    function onNo() {
        window.finish(false)
    }
    function finish(yes) {
        if (window.finished)
            return
        window.finished = true
        window.answeredYes = yes
        window.answered(yes)
        window.close()
    }

    title: "Tarnwick"
    onClosing: window.finish(false)

    Label {
        id: questionText
        objectName: "QuestionText"
        Layout.fillWidth: true
        font.pixelSize: 16
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    MutedLabel {
        id: detailText
        objectName: "DetailText"
        Layout.fillWidth: true
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 10
        Button {
            objectName: "YesButton"
            text: "Yes"
            highlighted: true
            Layout.minimumWidth: 80
            onClicked: window.onYes()
        }
        Button {
            id: noButton
            objectName: "NoButton"
            text: "No"
            focus: true
            Layout.minimumWidth: 80
            onClicked: window.onNo()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.onNo()
    }
}
