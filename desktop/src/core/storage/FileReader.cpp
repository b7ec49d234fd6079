#include "core/storage/FileReader.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick::Core {

namespace {

using Kind = FileReadError::Kind;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::optional<QByteArray> readUpTo(const QString &path, qint64 maxBytes, bool whole, FileReader::Links links)
{
    const int noFollow = links == FileReader::Links::Refuse ? O_NOFOLLOW : 0;
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow));
    if (fd.get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw FileReadError(Kind::Failed, path, systemReason(errno));
    }
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        throw FileReadError(Kind::Failed, path, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        throw FileReadError(Kind::NotAFile, path, QStringLiteral("it is not a regular file"));
    const auto tooLarge = [&] {
        return FileReadError(Kind::TooLarge, path, QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
    };
    if (whole && status.st_size > maxBytes)
        throw tooLarge();

    // One byte past the limit tells a file that grew since fstat from one that fits exactly.
    const qint64 wanted = whole ? maxBytes + 1 : maxBytes;
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(std::min<qint64>(wanted, std::max<qint64>(status.st_size, 0) + 1)));
    qint64 done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done == wanted)
                break;
            bytes.resize(static_cast<qsizetype>(std::min<qint64>(wanted, done * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw FileReadError(Kind::Failed, path, systemReason(errno));
        }
        done += n;
    }
    if (whole && done > maxBytes)
        throw tooLarge();
    bytes.resize(static_cast<qsizetype>(done));
    return bytes;
}

} // namespace

FileReadError::FileReadError(Kind kind, QString path, QString reason)
    : Error(QStringLiteral("Could not read \"%1\": %2.").arg(path, reason))
    , m_kind(kind)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{
}

std::optional<QByteArray> FileReader::read(const QString &path, qint64 maxBytes, Links links)
{
    return readUpTo(path, maxBytes, true, links);
}

std::optional<QByteArray> FileReader::readStart(const QString &path, qint64 maxBytes, Links links)
{
    return readUpTo(path, maxBytes, false, links);
}

} // namespace Tarnwick::Core
