import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Tarnwick.Desktop

// An ordinary top-level window in the program's theme, with the program's icon.
ApplicationWindow {
    id: themed
    Universal.theme: Theme.universalTheme
    Component.onCompleted: WindowIcon.apply(themed)

    FocusMark {
        host: themed
    }
}
