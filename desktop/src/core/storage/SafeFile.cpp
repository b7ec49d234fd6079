#include "core/storage/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Tarnwick::Core {

namespace {

using Step = SafeFileError::Step;

const QLatin1StringView TemporaryEnd(".tmp");
constexpr qsizetype HexDigits = 32;

QString &redirectedWrites()
{
    static QString device;
    return device;
}

QString verb(Step step)
{
    switch (step) {
    case Step::CreateFolder:
        return QStringLiteral("create the folder");
    case Step::Write:
        return QStringLiteral("write");
    case Step::Replace:
        return QStringLiteral("replace");
    }
    return {};
}

[[noreturn]] void fail(Step step, const QString &path, int error)
{
    throw SafeFileError(step, path, error);
}

void makeFolder(const QString &folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    // Parents first, each made private to the user.
    makeFolder(QFileInfo(folder).path() == folder ? QString() : QFileInfo(folder).path());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        fail(Step::CreateFolder, folder, errno);
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    int out = fd;
    if (!redirectedWrites().isEmpty()) {
        out = ::open(QFile::encodeName(redirectedWrites()).constData(), O_WRONLY | O_CLOEXEC);
        if (out < 0)
            fail(Step::Write, path, errno);
    }
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t n = ::write(out, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n >= 0)
            done += n;
        else if (errno != EINTR)
            error = errno;
    }
    if (out != fd)
        ::close(out);
    if (error != 0)
        fail(Step::Write, path, error);
}

// Whether the open file is still the one the path names (not removed or replaced meanwhile).
bool isNamedBy(int fd, const QByteArray &path)
{
    struct stat open { };
    struct stat named { };
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

// A writer at work holds the lock on its temporary; one that nobody holds was left by a writer
// that died. Only regular files are removed, and only after they were locked.
void removeStaleTemporaries(const QString &folder, const QString &fileName)
{
    const QByteArray nativeFolder = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(nativeFolder.constData());
    if (!dir)
        return;
    std::vector<QByteArray> stale;
    while (const dirent *entry = ::readdir(dir)) {
        if (SafeFile::isTemporaryOf(QFile::decodeName(entry->d_name), fileName))
            stale.push_back(nativeFolder + '/' + entry->d_name);
    }
    ::closedir(dir);
    for (const QByteArray &path : stale) {
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info { };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && isNamedBy(fd, path))
            ::unlink(path.constData());
        ::close(fd);
    }
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd); // best effort: makes the rename itself durable
        ::close(fd);
    }
}

} // namespace

SafeFileError::SafeFileError(Step step, QString path, int error)
    : Error(
        QStringLiteral("Could not %1 \"%2\": %3.").arg(verb(step), path, QString::fromLocal8Bit(std::strerror(error))))
    , m_step(step)
    , m_path(std::move(path))
    , m_error(error)
{
}

QString SafeFileError::reason() const
{
    return QString::fromLocal8Bit(std::strerror(m_error));
}

bool SafeFile::isTemporaryOf(QStringView name, QStringView fileName)
{
    if (fileName.isEmpty() || name.size() != fileName.size() + 1 + HexDigits + TemporaryEnd.size()
        || !name.startsWith(fileName) || name.at(fileName.size()) != u'.' || !name.endsWith(TemporaryEnd))
        return false;
    for (const QChar c : name.mid(fileName.size() + 1, HexDigits)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

void SafeFile::redirectWritesForTests(const QString &device)
{
    redirectedWrites() = device;
}

void SafeFile::replace(const QString &path, const QByteArray &bytes)
{
    const QString folder = path.contains(QLatin1Char('/')) ? QFileInfo(path).path() : QString();
    makeFolder(folder);
    removeStaleTemporaries(folder, QFileInfo(path).fileName());

    const QByteArray target = QFile::encodeName(path);
    for (int attempt = 1;; ++attempt) {
        const QString temporary
            = path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).toLower() + QString(TemporaryEnd);
        const QByteArray nativeTemporary = QFile::encodeName(temporary);
        const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(Step::Write, temporary, errno);
        // Held until the rename. A file system without locks gets no lock, and then no cleanup either.
        ::flock(fd, LOCK_EX);
        if (!isNamedBy(fd, nativeTemporary)) {
            // Another save took it for stale between its creation and the lock: start again.
            ::close(fd);
            if (attempt < 3)
                continue;
            fail(Step::Write, temporary, ENOENT);
        }
        try {
            writeAll(fd, bytes, temporary);
            // On disk before the rename, so a power loss cannot leave an empty file behind.
            if (::fsync(fd) != 0)
                fail(Step::Write, temporary, errno);
            if (::rename(nativeTemporary.constData(), target.constData()) != 0)
                fail(Step::Replace, path, errno);
        } catch (...) {
            ::unlink(nativeTemporary.constData());
            ::close(fd);
            throw;
        }
        // The bytes are on disk already; closing only gives up the lock.
        ::close(fd);
        break;
    }
    syncFolder(folder);
}

} // namespace Tarnwick::Core
