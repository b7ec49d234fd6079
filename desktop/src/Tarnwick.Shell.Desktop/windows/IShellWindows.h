#pragma once

#include <shell/commands/SavedCommand.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace Tarnwick::Shell::Desktop {

// What the main view model needs of the desktop's windows.
class IShellWindows {
public:
    virtual ~IShellWindows() = default;
    // The command the user saved, or none when they cancelled or no window could own the dialog.
    virtual QCoro::Task<std::optional<Shell::SavedCommand>> askCommandAsync(
        QString heading, std::optional<Shell::SavedCommand> existing) = 0;
    // Puts the text on the clipboard; nothing without an owner window.
    virtual QCoro::Task<void> copyAsync(QString text) = 0;
};

} // namespace Tarnwick::Shell::Desktop
