#pragma once

#include <shell/commands/SavedCommand.h>

#include <QList>
#include <QString>
#include <optional>

namespace Tarnwick::Shell::Desktop {

// The user's saved commands in "shell-desktop.json": read once when made, the whole file written
// on every change. UI thread only.
class CommandStore {
public:
    // Reads the file at once; a damaged file is kept beside itself with ".damaged" appended.
    explicit CommandStore(QString path);

    const QString &path() const { return m_path; }
    // Sorted by label, ignoring case; equal labels keep their order.
    const QList<SavedCommand> &commands() const { return m_commands; }

    // The commands of the file that keep the rules, trimmed and sorted; does not change commands().
    QList<SavedCommand> load() const;
    // Adds the command (trimmed), dropping any entry with its text and, when replacing, the
    // replaced entry; then writes. A failed write throws and changes nothing.
    void save(const SavedCommand &command, const std::optional<SavedCommand> &replacing = std::nullopt);
    // Drops every entry with the command's text, then writes.
    void remove(const SavedCommand &command);
    void write(QList<SavedCommand> commands);

    // The file's text for the commands as given (sorted by the caller).
    static QString serialize(const QList<SavedCommand> &commands);
    static void sortByLabel(QList<SavedCommand> &commands);

private:
    QString m_path;
    QList<SavedCommand> m_commands;
};

} // namespace Tarnwick::Shell::Desktop
