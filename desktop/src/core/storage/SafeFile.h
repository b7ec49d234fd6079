#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace Tarnwick::Core {

// A step of a safe write that failed: which step, the path it concerned and the system's reason.
class SafeFileError : public Error {
public:
    enum class Step { CreateFolder, Write, Replace };

    SafeFileError(Step step, QString path, int error);

    Step step() const { return m_step; }
    const QString &path() const { return m_path; }
    int error() const { return m_error; }
    // The system's reason as a phrase, e.g. "No space left on device".
    QString reason() const;
    QString typeName() const override { return QStringLiteral("System.IO.IOException"); }

private:
    Step m_step;
    QString m_path;
    int m_error;
};

// How the program replaces one of its small files: the bytes go to a temporary sibling named
// "<file>.<32 lower-case hex digits>.tmp" (0600), flushed to disk, then renamed over the file, so
// the file is always either old or new; missing folders are made 0700. The writer holds a lock on
// its temporary until the rename, and every save first removes the temporaries of the same file
// that nobody holds (left by a process killed mid-save), never another file's.
class SafeFile {
public:
    SafeFile() = delete;

    // Throws SafeFileError; no temporary of this save is left behind.
    static void replace(const QString &path, const QByteArray &bytes);
    // Whether name is the name of a temporary of the file named fileName (both without folder).
    static bool isTemporaryOf(QStringView name, QStringView fileName);

    // Tests only: the temporary's bytes are written to this device instead (/dev/full stands for
    // a full disk); an empty path turns it off.
    static void redirectWritesForTests(const QString &device);
};

} // namespace Tarnwick::Core
