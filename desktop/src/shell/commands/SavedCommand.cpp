#include "shell/commands/SavedCommand.h"

namespace Tarnwick::Shell {

QString SavedCommand::label() const
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? command : trimmed;
}

QString SavedCommand::toString() const
{
    return QStringLiteral("SavedCommand { Name = ") + name + QStringLiteral(", Command = ") + command
        + QStringLiteral(", Label = ") + label() + QStringLiteral(" }");
}

} // namespace Tarnwick::Shell
