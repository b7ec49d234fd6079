#include "desktop-ui/mvvm/MenuKeys.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QQuickWindow>

namespace Tarnwick::Desktop {

namespace {

QObject *objectProperty(const QObject *object, const char *name)
{
    return object ? object->property(name).value<QObject *>() : nullptr;
}

// Children of a menu bar (menuAt) or a menu (itemAt), in order.
std::vector<QObject *> entries(QObject *menu)
{
    std::vector<QObject *> result;
    if (menu->inherits("QQuickMenuBar")) {
        QQmlListReference menus(menu, "menus");
        for (qsizetype i = 0; i < menus.count(); ++i)
            if (QObject *entry = menus.at(i))
                result.push_back(entry);
        return result;
    }
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        if (entry)
            result.push_back(entry);
    }
    return result;
}

void collect(QObject *menu, std::vector<QObject *> &result)
{
    for (QObject *entry : entries(menu)) {
        if (entry->inherits("QQuickMenu")) {
            // A menu of a menu bar: its items.
            collect(entry, result);
            continue;
        }
        if (!entry->inherits("QQuickMenuItem"))
            continue;
        result.push_back(entry);
        if (QObject *subMenu = objectProperty(entry, "subMenu"))
            collect(subMenu, result);
    }
}

} // namespace

std::vector<QObject *> MenuKeys::items(QObject *menu)
{
    std::vector<QObject *> result;
    if (menu)
        collect(menu, result);
    return result;
}

void MenuKeys::attach(QQuickWindow *window)
{
    QObject::connect(
        window, &QWindow::visibleChanged, window,
        [window](bool visible) {
            if (visible)
                add(window);
        },
        Qt::SingleShotConnection);
}

void MenuKeys::add(QQuickWindow *window)
{
    QObject *menu = objectProperty(window, "menuBar");
    // A window may place its menu bar in its header beside other parts, under this name.
    if (!menu)
        menu = window->findChild<QObject *>(QStringLiteral("MenuBar"));
    if (!menu)
        return;
    // A menu the operating system shows handles its own gestures.
    if (menu->inherits("QQuickLabsPlatformMenuBar") || menu->property("native").toBool())
        return;
    QQmlEngine *engine = qmlEngine(window);
    if (!engine)
        return;
    QQmlComponent shortcutComponent(engine);
    shortcutComponent.setData("import QtQuick\nShortcut { context: Qt.WindowShortcut }", QUrl());
    for (QObject *item : items(menu)) {
        const QString gesture = item->property("gesture").toString();
        if (gesture.isEmpty())
            continue;
        QObject *shortcut = shortcutComponent.create(qmlContext(window));
        if (!shortcut)
            continue;
        shortcut->setParent(window->contentItem());
        auto *command = new MenuItemCommand(item, shortcut);
        shortcut->setProperty("sequence", gesture);
        QObject::connect(shortcut, SIGNAL(activated()), command, SLOT(execute()));
    }
}

MenuItemCommand::MenuItemCommand(QObject *item, QObject *parent)
    : QObject(parent)
    , m_item(item)
{
}

bool MenuItemCommand::canExecute(const QVariant &) const
{
    if (!m_item || !m_item->property("enabled").toBool())
        return false;
    QObject *command = objectProperty(m_item, "command");
    if (!command)
        return false;
    const QVariant parameter = m_item->property("commandParameter");
    const QMetaObject *meta = command->metaObject();
    if (meta->indexOfMethod("canExecute(QVariant)") >= 0) {
        bool result = false;
        QMetaObject::invokeMethod(command, "canExecute", Q_RETURN_ARG(bool, result), Q_ARG(QVariant, parameter));
        return result;
    }
    return command->property("canExecute").toBool();
}

void MenuItemCommand::execute(const QVariant &)
{
    if (!canExecute())
        return;
    QObject *command = objectProperty(m_item, "command");
    QMetaObject::invokeMethod(command, "execute", Q_ARG(QVariant, m_item->property("commandParameter")));
}

} // namespace Tarnwick::Desktop
