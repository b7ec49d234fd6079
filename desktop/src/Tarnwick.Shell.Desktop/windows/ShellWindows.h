#pragma once

#include "Tarnwick.Shell.Desktop/windows/IShellWindows.h"

#include <QPointer>
#include <QQmlEngine>
#include <QWindow>
#include <functional>

namespace Tarnwick::Shell::Desktop {

// The saved-command dialog and the clipboard, over whichever window the owner function names.
class ShellWindows : public IShellWindows {
public:
    using OwnerFunction = std::function<QWindow *()>;

    // Dialogs are built in the owner's QML engine, else in the given one.
    explicit ShellWindows(OwnerFunction owner, QQmlEngine *engine = nullptr);

    QCoro::Task<std::optional<Shell::SavedCommand>> askCommandAsync(
        QString heading, std::optional<Shell::SavedCommand> existing) override;
    QCoro::Task<void> copyAsync(QString text) override;

private:
    OwnerFunction m_owner;
    QPointer<QQmlEngine> m_engine;
};

} // namespace Tarnwick::Shell::Desktop
