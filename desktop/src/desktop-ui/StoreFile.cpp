#include "StoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick::Desktop {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw FileError(QStringLiteral("Could not %1 \"%2\": %3.").arg(what, path, reason(error)));
}

void makeFolder(const QString &folder)
{
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    // Parents first, each made private to the user.
    makeFolder(QFileInfo(folder).path() == folder ? QString() : QFileInfo(folder).path());
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        fail(QStringLiteral("create the folder"), folder, errno);
}

void writeAll(int fd, const QByteArray &bytes, const QString &path)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("write"), path, errno);
        }
        done += n;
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

void StoreFile::write(const QString &path, const QString &text)
{
    const QString folder = path.contains(QLatin1Char('/')) ? QFileInfo(path).path() : QString();
    makeFolder(folder);

    const QString temporary
        = path + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).toLower() + QStringLiteral(".tmp");
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    try {
        const int fd = ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(QStringLiteral("write"), temporary, errno);
        try {
            writeAll(fd, text.toUtf8(), temporary);
            // On disk before the rename, so a power loss cannot leave an empty file behind.
            if (::fsync(fd) != 0)
                fail(QStringLiteral("write"), temporary, errno);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (::close(fd) != 0)
            fail(QStringLiteral("write"), temporary, errno);
        if (::rename(nativeTemporary.constData(), QFile::encodeName(path).constData()) != 0)
            fail(QStringLiteral("replace"), path, errno);
    } catch (...) {
        ::unlink(nativeTemporary.constData());
        throw;
    }
    syncFolder(folder);
}

void StoreFile::keepDamaged(const QString &path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return;
    const QByteArray target = QFile::encodeName(path + QStringLiteral(".damaged"));
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    try {
        writeAll(fd, bytes, path);
    } catch (const FileError &) {
    }
    ::close(fd);
}

} // namespace Tarnwick::Desktop
