#include "QuickSupport.h"

#include <desktop-ui/mvvm/DialogService.h>

#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarnwickDesktopPlugin)

namespace Tarnwick::Test {

void prepareQuick()
{
    static const bool done = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        return true;
    }();
    (void)done;
}

QQuickWindow *makeWindow(QQmlEngine &engine, const QByteArray &qml)
{
    prepareQuick();
    Desktop::DialogService::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Window.qml")));
    QObject *object = component.create();
    EXPECT_TRUE(object) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(object);
    if (window)
        QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

QQuickWindow *findWindow(const QString &title)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == title)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

QQuickItem *findItem(QQuickWindow *window, const QString &objectName)
{
    if (!window)
        return nullptr;
    // Items given through a default property alias keep the window as their QObject parent.
    if (auto *item = window->findChild<QQuickItem *>(objectName))
        return item;
    return window->contentItem()->findChild<QQuickItem *>(objectName);
}

} // namespace Tarnwick::Test
