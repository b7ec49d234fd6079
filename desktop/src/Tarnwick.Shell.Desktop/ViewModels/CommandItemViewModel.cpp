#include "Tarnwick.Shell.Desktop/ViewModels/CommandItemViewModel.h"

namespace Tarnwick::Shell::Desktop::ViewModels {

CommandItemViewModel::CommandItemViewModel(Shell::SavedCommand command, QObject *parent)
    : ViewModelBase(parent)
    , m_command(std::move(command))
{
}

std::optional<QString> CommandItemViewModel::detail() const
{
    if (m_command.name.trimmed().isEmpty())
        return std::nullopt;
    return m_command.command;
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
