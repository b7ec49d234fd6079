import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Tarnwick.Desktop

// An ordinary top-level window in the program's theme.
ApplicationWindow {
    Universal.theme: Theme.universalTheme
}
