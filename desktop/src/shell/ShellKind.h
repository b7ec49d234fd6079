#pragma once

#include <QString>

namespace Tarnwick::Shell {

// The shell a Cloud Shell terminal runs; a local tab has none.
enum class ShellKind { Bash = 0, PowerShell = 1 };

inline QString toString(ShellKind kind)
{
    return kind == ShellKind::Bash ? QStringLiteral("Bash") : QStringLiteral("PowerShell");
}

} // namespace Tarnwick::Shell
