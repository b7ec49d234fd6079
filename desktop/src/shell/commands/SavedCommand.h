#pragma once

#include <QString>

namespace Tarnwick::Shell {

// A saved one-line command with an optional name; both kept exactly as given.
struct SavedCommand {
    QString name;
    QString command;

    // The trimmed name when it is not blank, else the command as stored.
    QString label() const;
    // Label takes no part in equality.
    bool operator==(const SavedCommand &other) const { return name == other.name && command == other.command; }
    QString toString() const;
};

} // namespace Tarnwick::Shell
