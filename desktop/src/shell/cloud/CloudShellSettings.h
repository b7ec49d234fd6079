#pragma once

#include "shell/ShellKind.h"

#include <QString>
#include <optional>

namespace Tarnwick::Shell {

struct CloudShellSettings {
    ShellKind preferredShell = ShellKind::PowerShell;
    std::optional<QString> location;
    bool ephemeral = false;

    bool operator==(const CloudShellSettings &) const = default;
    QString toString() const
    {
        return QStringLiteral("CloudShellSettings { PreferredShell = %1, Location = %2, Ephemeral = %3 }")
            .arg(Shell::toString(preferredShell), location.value_or(QString()),
                ephemeral ? QStringLiteral("True") : QStringLiteral("False"));
    }
};

} // namespace Tarnwick::Shell
