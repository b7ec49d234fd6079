#include "core/storage/FileReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Tarnwick::Core;

namespace {

void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

FileReadError::Kind failureOf(const QString &path, qint64 maxBytes)
{
    try {
        FileReader::read(path, maxBytes);
    } catch (const FileReadError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not read \"") + path + QStringLiteral("\": ")));
        return e.kind();
    }
    ADD_FAILURE() << "read " << qPrintable(path);
    return FileReadError::Kind::Failed;
}

} // namespace

TEST(FileReader, ReadsARegularFileUpToItsLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    EXPECT_EQ(FileReader::read(path, 10), std::nullopt);
    put(path, "0123456789");
    EXPECT_EQ(FileReader::read(path, 10), QByteArray("0123456789"));
    EXPECT_EQ(failureOf(path, 9), FileReadError::Kind::TooLarge);
    EXPECT_EQ(FileReader::readStart(path, 4), QByteArray("0123"));
    EXPECT_EQ(FileReader::readStart(path, 40), QByteArray("0123456789"));
    put(path, "");
    EXPECT_EQ(FileReader::read(path, 0), QByteArray());
    // A file whose size the system does not know ahead, read up to the limit all the same.
    EXPECT_EQ(FileReader::readStart(QStringLiteral("/proc/self/status"), 5), QByteArray("Name:"));
}

// None of these is waited on: a FIFO without a writer, and one with a writer that never stops.
TEST(FileReader, RefusesWhatIsNotARegularFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(failureOf(fifo, 100), FileReadError::Kind::NotAFile);
    QFile writer(fifo);
    ASSERT_TRUE(writer.open(QIODevice::ReadWrite));
    EXPECT_EQ(failureOf(fifo, 100), FileReadError::Kind::NotAFile);
    EXPECT_THROW(FileReader::readStart(fifo, 100), FileReadError);
    EXPECT_EQ(failureOf(dir.path(), 100), FileReadError::Kind::NotAFile);
    EXPECT_EQ(failureOf(QStringLiteral("/dev/zero"), 100), FileReadError::Kind::NotAFile);
}

// A link put in place after the caller looked at the path is not followed when the caller says so.
TEST(FileReader, FollowsALinkOnlyWhenAllowed)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link"));
    put(target, "secret");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(FileReader::read(link, 100), QByteArray("secret"));
    EXPECT_THROW(FileReader::read(link, 100, FileReader::Links::Refuse), FileReadError);
    EXPECT_THROW(FileReader::readStart(link, 100, FileReader::Links::Refuse), FileReadError);
    EXPECT_EQ(FileReader::readStart(target, 100, FileReader::Links::Refuse), QByteArray("secret"));
}
