import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Tarnwick.Desktop

// Edits a copy of the desktop settings; "Save" writes them and closes, "Cancel" drops the edits.
DialogWindow {
    id: window

    required property SettingsViewModel viewModel
    // Whether the last close came from a successful save.
    property bool savedResult: false

    component Caption: Label {
        font.weight: Font.DemiBold
    }
    component Group: ColumnLayout {
        Layout.fillWidth: true
        spacing: 6
    }

    function onBrowse() {
        const picker = pickerComponent.createObject(window)
        picker.accepted.connect(function () {
            const path = picker.selectedFile.toString()
            if (path.startsWith("file://"))
                window.viewModel.rulesFile = decodeURIComponent(path.substring(7))
            picker.destroy()
        })
        picker.rejected.connect(function () {
            picker.destroy()
        })
        picker.open()
    }

    title: "Settings"
    dialogWidth: 560
    spacing: 16

    Component.onCompleted: window.viewModel.saved.connect(function () {
        window.savedResult = true
        window.close()
    })

    Component {
        id: pickerComponent
        FileDialog {
            title: "Choose a tarnwick.json rules file"
            fileMode: FileDialog.OpenFile
            nameFilters: ["Rules file (*.json)"]
        }
    }

    Group {
        Caption {
            text: "Tenant"
        }
        TextField {
            objectName: "TenantBox"
            Layout.fillWidth: true
            placeholderText: "Your home tenant"
            text: window.viewModel.tenantId
            onTextEdited: window.viewModel.tenantId = text
        }
        MutedLabel {
            Layout.fillWidth: true
            text: "The tenant id to work in, when you belong to more than one. Leave empty for your home tenant."
        }
    }
    Group {
        objectName: "RulesFileGroup"
        visible: window.viewModel.showRulesFile
        Caption {
            text: "Rules file"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                objectName: "RulesFileBox"
                Layout.fillWidth: true
                placeholderText: "None"
                text: window.viewModel.rulesFile
                onTextEdited: window.viewModel.rulesFile = text
            }
            Button {
                text: "Browse..."
                onClicked: window.onBrowse()
            }
        }
        MutedLabel {
            Layout.fillWidth: true
            text: "A tarnwick.json file. New values are checked against it before saving."
        }
    }
    Group {
        Caption {
            text: "Theme"
        }
        ComboBox {
            objectName: "ThemeBox"
            Layout.minimumWidth: 200
            model: window.viewModel.themeNames
            currentIndex: window.viewModel.themeIndex
            onActivated: function (index) {
                window.viewModel.themeIndex = index
            }
        }
        MutedLabel {
            Layout.fillWidth: true
            text: "System follows your computer's light or dark setting."
        }
    }
    Group {
        CheckBox {
            objectName: "UseAzureCliBox"
            text: "Use az login"
            checked: window.viewModel.useAzureCli
            onToggled: window.viewModel.useAzureCli = checked
        }
        MutedLabel {
            Layout.fillWidth: true
            text: "Sign in through your existing az login instead of the browser."
        }
    }
    Group {
        CheckBox {
            objectName: "DiagnosticsBox"
            text: "Write a diagnostics log"
            checked: window.viewModel.diagnostics
            onToggled: window.viewModel.diagnostics = checked
        }
        MutedLabel {
            Layout.fillWidth: true
            text: "A debug log of what Tarnwick does, for finding out why something went wrong. Passwords, connection strings, tokens and your data are never written. The last ten logs, and any crash reports, are kept in the logs folder."
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MutedLabel {
                id: logsText
                objectName: "LogsFolderText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                font.pixelSize: 12
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                text: window.viewModel.logsFolder
                HoverHandler {
                    id: logsHover
                }
                ToolTip.visible: logsHover.hovered
                ToolTip.text: logsText.text
            }
            Button {
                text: "Open logs folder"
                onClicked: window.viewModel.openLogs(window)
            }
        }
    }
    ErrorLabel {
        objectName: "SettingsError"
        Layout.fillWidth: true
        visible: window.viewModel.error !== undefined && window.viewModel.error !== null
        text: visible ? window.viewModel.error : ""
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        spacing: 10
        Button {
            objectName: "SaveButton"
            text: "Save"
            highlighted: true
            onClicked: window.viewModel.save()
        }
        Button {
            objectName: "CancelButton"
            text: "Cancel"
            onClicked: window.close()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: window.viewModel.save()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: window.close()
    }
}
