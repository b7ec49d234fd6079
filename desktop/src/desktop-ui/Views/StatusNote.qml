import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop

// A view model's status message. In a window with a StatusBar the text shows in the bar and the
// note stays hidden; otherwise the note shows it where it stands.
Label {
    id: note

    property StatusHub hub: null
    readonly property var attachedWindow: note.Window.window

    function attach() {
        const next = note.attachedWindow ? StatusHubs.of(note.attachedWindow) : null
        if (next === note.hub)
            return
        if (note.hub)
            note.hub.say(note, null)
        note.hub = next
        if (note.hub)
            note.hub.say(note, note.text)
    }

    visible: note.text.trim().length > 0 && (note.hub === null || !note.hub.hasBar)

    onAttachedWindowChanged: note.attach()
    onTextChanged: if (note.hub) note.hub.say(note, note.text)
    Component.onCompleted: note.attach()
    Component.onDestruction: if (note.hub) note.hub.say(note, null)
}
