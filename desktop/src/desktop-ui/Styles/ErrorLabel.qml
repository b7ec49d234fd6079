import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop

// An error message; wins over muted.
Label {
    color: Theme.errorText
    wrapMode: Text.Wrap
    // What these show often comes from outside (a server's error, a name): never markup.
    textFormat: Text.PlainText
}
