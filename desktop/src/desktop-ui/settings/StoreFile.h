#pragma once

#include <core/Error.h>

#include <QString>

namespace Tarnwick::Desktop {

// A file could not be read or written; the message names the file and the reason.
class FileError : public Core::Error {
public:
    using Core::Error::Error;
    QString typeName() const override { return QStringLiteral("System.IO.IOException"); }
};

// The safe writer of the program's small files.
class StoreFile {
public:
    StoreFile() = delete;

    // Replaces the file with the text (UTF-8, no byte-order mark) through a temporary sibling that
    // is flushed to disk before it is renamed over the target, so the file is either old or new;
    // temporaries of the same file left by an interrupted save are removed first.
    static void write(const QString &path, const QString &text);
    // Copies the file to path + ".damaged" through the same safe write, so an older copy is either
    // kept whole or replaced whole. False when no copy was made (I/O failures are not thrown): then
    // the file is the only copy there is.
    static bool keepDamaged(const QString &path);

    // The largest file keepDamaged copies.
    static constexpr qint64 MaxDamagedBytes = 64 * 1024 * 1024;
};

} // namespace Tarnwick::Desktop
