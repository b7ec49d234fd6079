import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Universal
import Tarnwick.Desktop

// A small rounded label; kind "warn", "differs", "source", "target" or "failed" gives it a fixed colour.
Control {
    id: tag
    property string text
    property string kind

    readonly property bool fixedColour: kind === "warn" || kind === "differs" || kind === "source"
                                        || kind === "target" || kind === "failed"

    leftPadding: 6
    topPadding: 1
    rightPadding: 6
    bottomPadding: 1
    background: Rectangle {
        radius: 8
        color: tag.kind === "warn" || tag.kind === "differs" ? Theme.tagWarn
             : tag.kind === "source" ? Theme.tagSource
             : tag.kind === "target" || tag.kind === "failed" ? Theme.tagFailed
             : Universal.baseLowColor
    }
    contentItem: Label {
        text: tag.text
        font.pixelSize: 11
        color: tag.kind === "warn" || tag.kind === "differs" ? "#FF000000"
             : tag.fixedColour ? "#FFFFFFFF" : tag.Universal.foreground
    }
}
