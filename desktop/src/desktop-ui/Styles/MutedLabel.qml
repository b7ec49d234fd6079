import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// Secondary text.
Label {
    color: Universal.baseMediumColor
    wrapMode: Text.Wrap
    // What these show often comes from outside (a server's error, a name): never markup.
    textFormat: Text.PlainText
}
