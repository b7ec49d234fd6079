import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal

// Secondary text.
Label {
    color: Universal.baseMediumColor
    wrapMode: Text.Wrap
}
