import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tarnwick.Desktop

// Checks for a newer release as soon as it shows; closing it cancels a check still running.
DialogWindow {
    id: window

    property UpdateViewModel viewModel: null

    function onDownload() {
        window.viewModel.openDownloadPage()
        window.close()
    }

    title: "Check for updates"
    onVisibleChanged: if (window.visible && window.viewModel) window.viewModel.check()
    onClosing: if (window.viewModel) window.viewModel.cancel()

    Label {
        objectName: "UpdateText"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: window.viewModel ? window.viewModel.text : ""
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 10
        Button {
            objectName: "DownloadButton"
            text: "Download"
            highlighted: true
            Layout.minimumWidth: 80
            visible: window.viewModel !== null && window.viewModel.canDownload
            onClicked: window.onDownload()
        }
        Button {
            objectName: "CloseButton"
            text: "Close"
            focus: true
            Layout.minimumWidth: 80
            onClicked: window.close()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter", "Escape"]
        onActivated: window.close()
    }
}
