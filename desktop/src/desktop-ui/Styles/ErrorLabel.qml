import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop

// An error message; wins over muted.
Label {
    color: Theme.errorText
    wrapMode: Text.Wrap
}
