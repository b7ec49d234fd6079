import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop

// A command or code value, in the monospace family.
Label {
    font.family: Theme.monoFamily
}
