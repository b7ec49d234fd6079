#include "Tarnwick.Shell.Desktop/commands/CommandRules.h"

#include <shell/commands/SavedCommands.h>

namespace Tarnwick::Shell::Desktop::Views {

QString CommandRules::problem(const QString &command)
{
    return Shell::SavedCommands::problem(command).value_or(QString());
}

} // namespace Tarnwick::Shell::Desktop::Views
