import QtQuick
import QtQuick.Controls

// The in-window menu bar. The bar keeps its own note of whether its menus are showing; a menu
// that closes some other way (Escape, an item chosen with the keys) while the pointer rests on
// its title leaves that note set, and the next click on the bar would only "close" the closed
// menu. Each title puts the note right by passing through the bar's own toggle once more.
MenuBar {
    delegate: MenuBarItem {
        id: title

        // Set while the bar itself opens or closes this title's menu.
        property bool toggling: false

        onTriggered: {
            title.toggling = true
            toggled.restart()
        }

        // Clears the flag once the bar has handled the click.
        Timer {
            id: toggled
            interval: 0
            onTriggered: title.toggling = false
        }

        Connections {
            target: title.menu
            function onClosed() {
                if (!title.toggling && title.hovered && title.highlighted)
                    title.triggered()
            }
        }
    }
}
