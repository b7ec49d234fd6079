import QtQuick
import QtQuick.Controls

// A list's scroll bar, on show whenever the rows overflow (not only while they scroll), so a cut
// last row reads as more to come; hidden at once when they fit (the style would let it linger).
ScrollBar {
    id: bar
    // Its size is 0 until the list has measured its rows.
    readonly property bool overflows: bar.size > 0 && bar.size < 1.0
    // What the rows leave free for it: nothing while they fit.
    readonly property real shownWidth: bar.overflows ? bar.width : 0

    policy: bar.overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    visible: bar.overflows
}
