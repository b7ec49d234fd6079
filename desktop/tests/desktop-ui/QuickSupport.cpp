#include "QuickSupport.h"

#include <desktop-ui/mvvm/DialogService.h>
#include <support/EventLoop.h>

#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>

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

void clickButton(QQuickItem *button)
{
    ASSERT_TRUE(button);
    QMetaObject::invokeMethod(button, "clicked");
}

bool activate(QQuickWindow *window)
{
    window->requestActivate();
    return pumpUntil([&] { return window->isExposed() && QGuiApplication::focusWindow() == window; });
}

double changeAround(const QImage &before, const QImage &after, QQuickItem *item)
{
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                           .toAlignedRect()
                           .adjusted(-3, -3, 3, 3)
        & before.rect() & after.rect();
    double most = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, contrast(before.pixelColor(x, y), after.pixelColor(x, y)));
    return most;
}

} // namespace Tarnwick::Test
