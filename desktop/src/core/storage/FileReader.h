#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace Tarnwick::Core {

// A file that could not be read: the path and the reason, as a finished sentence.
class FileReadError : public Error {
public:
    enum class Kind { Failed, NotAFile, TooLarge };

    FileReadError(Kind kind, QString path, QString reason);

    Kind kind() const { return m_kind; }
    const QString &path() const { return m_path; }
    // Why, as a phrase, e.g. "it is not a regular file".
    const QString &reason() const { return m_reason; }
    QString typeName() const override { return QStringLiteral("System.IO.IOException"); }

private:
    Kind m_kind;
    QString m_path;
    QString m_reason;
};

// How the program reads a file that anyone may have put in its place. The file is opened without
// waiting (a FIFO where a file belongs would otherwise hold the caller until a writer comes) and
// only a regular file is read; the caller names how many bytes it will take at most.
class FileReader {
public:
    FileReader() = delete;

    // Refuse: a symbolic link at the path is not followed but fails to open, so that a link put
    // there after the caller looked at the path is refused all the same.
    enum class Links { Follow, Refuse };

    // The whole file, or nothing when there is none at the path. Throws FileReadError when the
    // path names something else than a regular file, when reading fails, or when the file holds
    // more than maxBytes.
    static std::optional<QByteArray> read(const QString &path, qint64 maxBytes, Links links = Links::Follow);
    // The same, but a longer file gives its first maxBytes and the rest is never read.
    static std::optional<QByteArray> readStart(const QString &path, qint64 maxBytes, Links links = Links::Follow);
};

} // namespace Tarnwick::Core
