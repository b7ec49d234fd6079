#include "desktop-ui/mvvm/MenuKeys.h"
#include "QuickSupport.h"
#include "support/EventLoop.h"

#include <QTest>
#include <gtest/gtest.h>

using Tarnwick::Desktop::MenuKeys;
using Tarnwick::Test::pumpUntil;

namespace {

// A window whose in-window menu bar holds: an item two sub-menus deep with a gesture, a disabled
// item, an item whose command refuses, an item without a gesture and a separator.
const QByteArray windowQml = R"(
import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop
ApplicationWindow {
    id: window
    width: 400; height: 300
    property var runs: []
    component Command: QtObject {
        property bool canExecute: true
        property string name
        function execute(parameter) { window.runs = window.runs.concat([name + ":" + parameter]) }
    }
    Command { id: deep; name: "deep" }
    Command { id: disabled; name: "disabled" }
    Command { id: refusing; name: "refusing"; canExecute: false }
    Command { id: plain; name: "plain" }
    menuBar: MenuBar {
        Menu {
            title: "File"
            Menu {
                title: "More"
                Menu {
                    title: "Deeper"
                    CommandMenuItem { text: "Deep"; command: deep; commandParameter: "p1"; gesture: "Ctrl+Shift+D" }
                }
            }
            MenuSeparator {}
            CommandMenuItem { text: "Off"; command: disabled; gesture: "Ctrl+Shift+E"; enabled: false }
            CommandMenuItem { text: "Refuses"; command: refusing; gesture: "Ctrl+Shift+R" }
            CommandMenuItem { text: "Plain"; command: plain }
        }
        Menu {
            title: "View"
            CommandMenuItem { text: "Panel"; command: plain; commandParameter: 7; gesture: "F5" }
        }
    }
})";

TEST(MenuKeys, GesturesOfTheMenuBecomeWindowShortcutsWhenItOpens)
{
    Tarnwick::Test::prepareQuick();
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window(Tarnwick::Test::makeWindow(engine, windowQml));
    ASSERT_TRUE(window);
    QObject *bar = window->property("menuBar").value<QObject *>();
    QStringList texts;
    for (QObject *item : MenuKeys::items(bar))
        texts << item->property("text").toString();
    EXPECT_EQ(texts, (QStringList {"More", "Deeper", "Deep", "Off", "Refuses", "Plain", "Panel"}));

    MenuKeys::attach(window.get());
    window->show();
    window->requestActivate();
    ASSERT_TRUE(pumpUntil([&] { return window->isActive(); }));
    // One shortcut per item with a gesture.
    int shortcuts = 0;
    for (QObject *child : window->contentItem()->children())
        shortcuts += child->inherits("QQuickShortcut") ? 1 : 0;
    EXPECT_EQ(shortcuts, 4);

    QTest::keyClick(window.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(window->property("runs").toStringList(), (QStringList {"deep:p1", "plain:7"}));
}

TEST(MenuKeys, ItemCommandAsksTheItemAtThatMoment)
{
    Tarnwick::Test::prepareQuick();
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window(Tarnwick::Test::makeWindow(engine, windowQml));
    ASSERT_TRUE(window);
    const auto items = MenuKeys::items(window->property("menuBar").value<QObject *>());
    MenuKeys::MenuItemCommand deep(items[2]);
    EXPECT_TRUE(deep.canExecute());
    QObject *command = items[2]->property("command").value<QObject *>();
    command->setProperty("canExecute", false);
    EXPECT_FALSE(deep.canExecute());
    deep.execute();
    EXPECT_TRUE(window->property("runs").toStringList().isEmpty());
    MenuKeys::MenuItemCommand refusing(items[4]);
    EXPECT_FALSE(refusing.canExecute());
    MenuKeys::MenuItemCommand off(items[3]);
    EXPECT_FALSE(off.canExecute());
}

} // namespace
