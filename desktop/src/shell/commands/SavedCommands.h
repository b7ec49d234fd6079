#pragma once

#include "shell/ShellKind.h"

#include <QRegularExpression>
#include <QString>
#include <optional>

namespace Tarnwick::Shell {

// The rules of saved commands: what may be saved, the words that suggest a secret, and the
// line that makes a subscription current in a shell.
class SavedCommands {
public:
    SavedCommands() = delete;

    static constexpr int MaxLength = 4000;

    // The first problem of the trimmed command, or no value when it may be saved. A saved
    // command is typed into a shell as keys, so control characters (but tab) are refused too.
    static std::optional<QString> problem(const QString &command);
    // "az account set --subscription <argument>", with the Az module's line for PowerShell.
    static QString useSubscription(std::optional<ShellKind> shell, const QString &subscription);

    static const QRegularExpression &secretWords();
    static const QRegularExpression &subscriptionId();
    static const QRegularExpression &quoteBreakers();
};

} // namespace Tarnwick::Shell
