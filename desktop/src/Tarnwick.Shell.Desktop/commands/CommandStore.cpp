#include "Tarnwick.Shell.Desktop/commands/CommandStore.h"

#include <core/storage/FileReader.h>
#include <core/storage/JsonWriter.h>
#include <desktop-ui/settings/StoreFile.h>
#include <shell/OrdinalText.h>
#include <shell/commands/SavedCommands.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>

namespace Tarnwick::Shell::Desktop {

namespace {

// The file cannot be read as a command file; the load keeps it aside and starts empty.
struct Unreadable {};

// The member whose name matches ignoring case (the last one when several do).
QJsonValue member(const QJsonObject &object, QLatin1String name)
{
    QJsonValue found = QJsonValue::Undefined;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            found = it.value();
    }
    return found;
}

// A string member, or no value when it is missing or null; another kind is a shape failure.
std::optional<QString> stringMember(const QJsonObject &object, QLatin1String name)
{
    const QJsonValue value = member(object, name);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw Unreadable {};
    return value.toString();
}

struct Parsed {
    QList<SavedCommand> commands;
    bool dropped = false;
};

Parsed parse(const QByteArray &bytes)
{
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // QJsonDocument does not take a bare null; the file may hold exactly that.
    if (text.trimmed() == "null")
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Unreadable {};
    const QJsonValue list = member(document.object(), QLatin1String("commands"));
    if (list.isUndefined() || list.isNull())
        return {};
    if (!list.isArray())
        throw Unreadable {};
    Parsed result;
    for (const QJsonValue &entry : list.toArray()) {
        if (entry.isNull())
            continue;
        if (!entry.isObject())
            throw Unreadable {};
        const QJsonObject object = entry.toObject();
        const std::optional<QString> name = stringMember(object, QLatin1String("name"));
        const std::optional<QString> command = stringMember(object, QLatin1String("command"));
        // A hand-edited file may hold what the window would refuse; such a line is never typed.
        if (!command || command->size() > CommandStore::MaxFieldLength
            || (name && name->size() > CommandStore::MaxFieldLength) || SavedCommands::problem(*command)) {
            result.dropped = true;
            continue;
        }
        result.commands.append(SavedCommand {name.value_or(QString()).trimmed(), command->trimmed()});
    }
    return result;
}

} // namespace

CommandStore::CommandStore(QString path)
    : m_path(std::move(path))
{
    m_commands = read(m_onlyCopy);
}

void CommandStore::sortByLabel(QList<SavedCommand> &commands)
{
    std::stable_sort(commands.begin(), commands.end(), [](const SavedCommand &a, const SavedCommand &b) {
        return compareOrdinalIgnoreCase(a.label(), b.label()) < 0;
    });
}

QList<SavedCommand> CommandStore::load() const
{
    bool onlyCopy = false;
    return read(onlyCopy);
}

QList<SavedCommand> CommandStore::read(bool &onlyCopy) const
{
    onlyCopy = false;
    try {
        const std::optional<QByteArray> bytes = Core::FileReader::read(m_path, MaxFileBytes);
        if (!bytes)
            return {};
        Parsed parsed = parse(*bytes);
        sortByLabel(parsed.commands);
        // What was dropped is gone from the file at the next write: keep the file as it was read.
        if (parsed.dropped)
            onlyCopy = !Tarnwick::Desktop::StoreFile::keepDamaged(m_path);
        return parsed.commands;
    } catch (const Unreadable &) {
    } catch (const Core::FileReadError &) {
    }
    onlyCopy = !Tarnwick::Desktop::StoreFile::keepDamaged(m_path);
    return {};
}

QString CommandStore::serialize(const QList<SavedCommand> &commands)
{
    Core::JsonWriter writer({.indented = true, .crlf = false, .escapeNonAscii = true});
    writer.startObject();
    writer.name(u"commands");
    writer.startArray();
    for (const SavedCommand &command : commands) {
        writer.startObject();
        writer.member(u"name", command.name);
        writer.member(u"command", command.command);
        writer.member(u"label", command.label());
        writer.endObject();
    }
    writer.endArray();
    writer.endObject();
    return writer.toString();
}

void CommandStore::write(QList<SavedCommand> commands)
{
    sortByLabel(commands);
    // The file holds what the list does not, and no copy of it could be made at load: try again
    // rather than write over the only copy.
    const QFileInfo file(m_path);
    if (m_onlyCopy && file.exists() && !Tarnwick::Desktop::StoreFile::keepDamaged(m_path)) {
        // A folder, a device or a pipe in the file's place cannot be copied, however much room there is.
        if (!file.isFile())
            throw Tarnwick::Desktop::FileError(
                QStringLiteral("\"%1\" is not a regular file, so the saved commands are not written in its place. "
                               "Move it away, then try again.")
                    .arg(m_path));
        throw Tarnwick::Desktop::FileError(QStringLiteral(
            "\"%1\" was not loaded whole, and no copy of it could be kept beside it, so it is left as it is. "
            "Make room on the disk or move the file away, then try again.")
                                               .arg(m_path));
    }
    m_onlyCopy = false;
    Tarnwick::Desktop::StoreFile::write(m_path, serialize(commands));
    m_commands = std::move(commands);
}

void CommandStore::save(const SavedCommand &command, const std::optional<SavedCommand> &replacing)
{
    const SavedCommand added {command.name.trimmed(), command.command.trimmed()};
    QList<SavedCommand> kept;
    for (const SavedCommand &existing : m_commands) {
        if (existing.command == added.command || (replacing && existing.command == replacing->command))
            continue;
        kept.append(existing);
    }
    kept.append(added);
    write(std::move(kept));
}

void CommandStore::remove(const SavedCommand &command)
{
    QList<SavedCommand> kept;
    for (const SavedCommand &existing : m_commands) {
        if (existing.command != command.command)
            kept.append(existing);
    }
    write(std::move(kept));
}

} // namespace Tarnwick::Shell::Desktop
