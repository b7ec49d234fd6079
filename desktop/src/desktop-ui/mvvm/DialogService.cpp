#include "desktop-ui/mvvm/DialogService.h"

#include <core/async/Completion.h>
#include <core/Error.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QUrl>

namespace Tarnwick::Desktop {

DialogService::DialogService(OwnerProvider ownerProvider, QQmlEngine *engine)
    : m_ownerProvider(std::move(ownerProvider))
    , m_engine(engine)
{
}

DialogService::~DialogService() = default;

void DialogService::prepareEngine(QQmlEngine &engine)
{
    if (!engine.importPathList().contains(QStringLiteral("qrc:/")))
        engine.addImportPath(QStringLiteral("qrc:/"));
}

QWindow *DialogService::createWindow(QQmlEngine &engine, const QString &file, const QVariantMap &properties)
{
    return createWindow(engine, QUrl(QStringLiteral("qrc:/Tarnwick/Desktop/") + file), properties);
}

QWindow *DialogService::createWindow(QQmlEngine &engine, const QUrl &address, const QVariantMap &properties)
{
    prepareEngine(engine);
    const QString file = address.fileName();
    QQmlComponent component(&engine, address);
    if (component.isError())
        throw Core::Error(QStringLiteral("The window %1 could not be built: %2").arg(file, component.errorString()));
    QObject *object = component.createWithInitialProperties(properties);
    auto *window = qobject_cast<QWindow *>(object);
    if (!window) {
        delete object;
        throw Core::Error(QStringLiteral("The window %1 could not be built: %2").arg(file, component.errorString()));
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

QQmlEngine &DialogService::engineFor(QWindow *owner)
{
    if (QQmlEngine *ownerEngine = qmlEngine(owner))
        return *ownerEngine;
    if (m_engine)
        return *m_engine;
    if (!m_ownEngine)
        m_ownEngine = std::make_unique<QQmlEngine>();
    return *m_ownEngine;
}

QCoro::Task<bool> DialogService::confirmAsync(QString question, QString detail)
{
    QPointer<QWindow> owner = m_ownerProvider ? m_ownerProvider() : nullptr;
    if (!owner)
        co_return false;

    QWindow *window = createWindow(engineFor(owner), QStringLiteral("Views/ConfirmWindow.qml"),
        {{QStringLiteral("question"), question}, {QStringLiteral("detail"), detail},
            {QStringLiteral("owner"), QVariant::fromValue(owner.data())}});
    Core::Completion<bool> answer;
    QObject::connect(window, SIGNAL(answered(bool)), window, SLOT(deleteLater()));
    QObject::connect(window, &QObject::destroyed, [answer]() mutable { answer.trySetResult(false); });
    // The window's answer, read before it goes away.
    QObject::connect(window, &QWindow::visibleChanged, window, [window, answer](bool visible) mutable {
        if (!visible && window->property("finished").toBool())
            answer.trySetResult(window->property("answeredYes").toBool());
    });
    window->show();
    window->requestActivate();
    const bool yes = co_await answer;
    co_return yes;
}

} // namespace Tarnwick::Desktop
