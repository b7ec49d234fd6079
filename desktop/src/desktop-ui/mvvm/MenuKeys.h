#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <vector>

class QQuickWindow;

namespace Tarnwick::Desktop {

// Runs one menu item's command, asking at the moment of the key whether it can.
class MenuItemCommand : public QObject {
    Q_OBJECT

public:
    explicit MenuItemCommand(QObject *item, QObject *parent = nullptr);

    Q_INVOKABLE bool canExecute(const QVariant &parameter = {}) const;
    Q_INVOKABLE void execute(const QVariant &parameter = {});
    QObject *item() const { return m_item; }

Q_SIGNALS:
    // Never raised: the key asks canExecute when it is pressed.
    void canExecuteChanged();

private:
    QPointer<QObject> m_item;
};

// Where the toolkit draws the window's menu bar itself, the gestures written on its items would
// not fire: MenuKeys turns each into a shortcut of the window that runs the item's command.
// An item is a MenuItem with the properties `command` (an object with canExecute and
// execute(parameter)), `commandParameter` and `gesture` (a key sequence text); CommandMenuItem
// is one.
class MenuKeys {
public:
    MenuKeys() = delete;

    // Adds the shortcuts once the window has opened.
    static void attach(QQuickWindow *window);
    // Adds one shortcut per menu item with a gesture, from the items the menu holds now.
    static void add(QQuickWindow *window);
    // Every menu item of a menu or menu bar, depth first, a parent before its children.
    static std::vector<QObject *> items(QObject *menu);

    using MenuItemCommand = Tarnwick::Desktop::MenuItemCommand;
};

} // namespace Tarnwick::Desktop
