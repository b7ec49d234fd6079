#include "Tarnwick.Shell.Desktop/windows/ShellWindows.h"

#include <core/Error.h>
#include <core/async/Completion.h>
#include <desktop-ui/mvvm/DialogService.h>

#include <QClipboard>
#include <QGuiApplication>

namespace Tarnwick::Shell::Desktop {

ShellWindows::ShellWindows(OwnerFunction owner, QQmlEngine *engine)
    : m_owner(std::move(owner))
    , m_engine(engine)
{
}

QCoro::Task<std::optional<Shell::SavedCommand>> ShellWindows::askCommandAsync(
    QString heading, std::optional<Shell::SavedCommand> existing)
{
    QPointer<QWindow> owner = m_owner ? m_owner() : nullptr;
    QQmlEngine *engine = owner ? qmlEngine(owner.data()) : nullptr;
    if (!engine)
        engine = m_engine;
    if (!owner || !engine)
        co_return std::nullopt;

    QWindow *window = Tarnwick::Desktop::DialogService::createWindow(*engine,
        QUrl(QStringLiteral("qrc:/Tarnwick/Shell/Desktop/Views/CommandWindow.qml")),
        {{QStringLiteral("heading"), heading},
            {QStringLiteral("existingCommand"), existing ? existing->command : QString()},
            {QStringLiteral("existingName"), existing ? existing->name : QString()},
            {QStringLiteral("owner"), QVariant::fromValue(owner.data())}});
    Core::Completion<std::optional<Shell::SavedCommand>> result;
    QObject::connect(window, SIGNAL(finished()), window, SLOT(deleteLater()));
    QObject::connect(window, &QObject::destroyed, [result]() mutable { result.trySetResult(std::nullopt); });
    // The window's result, read before it goes away.
    QObject::connect(window, &QWindow::visibleChanged, window, [window, result](bool visible) mutable {
        if (visible || !window->property("done").toBool())
            return;
        if (!window->property("saved").toBool()) {
            result.trySetResult(std::nullopt);
            return;
        }
        result.trySetResult(Shell::SavedCommand {
            window->property("resultName").toString(), window->property("resultCommand").toString()});
    });
    window->show();
    window->requestActivate();
    std::optional<Shell::SavedCommand> command = co_await result;
    co_return command;
}

QCoro::Task<void> ShellWindows::copyAsync(QString text)
{
    QWindow *owner = m_owner ? m_owner() : nullptr;
    if (owner && QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(text);
    co_return;
}

} // namespace Tarnwick::Shell::Desktop
