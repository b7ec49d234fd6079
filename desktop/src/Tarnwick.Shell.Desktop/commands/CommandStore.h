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
    // The longest name or command the command window's boxes take; a longer one is dropped at load.
    static constexpr qsizetype MaxFieldLength = 32767;
    // The most the file is read to; a longer one counts as damaged.
    static constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;

    // Reads the file at once; a damaged file, or one with entries the load drops, is kept beside
    // itself with ".damaged" appended.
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
    // Fails, and writes nothing, while the file holds what the list lacks and no copy of it
    // could be kept beside it.
    void write(QList<SavedCommand> commands);

    // The file's text for the commands as given (sorted by the caller).
    static QString serialize(const QList<SavedCommand> &commands);
    static void sortByLabel(QList<SavedCommand> &commands);

private:
    // The load; onlyCopy tells that the file holds what the list lacks and no copy could be kept.
    QList<SavedCommand> read(bool &onlyCopy) const;

    QString m_path;
    QList<SavedCommand> m_commands;
    bool m_onlyCopy = false;
};

} // namespace Tarnwick::Shell::Desktop
