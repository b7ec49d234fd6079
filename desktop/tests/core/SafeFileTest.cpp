#include "core/storage/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Tarnwick::Core;

namespace {

QString temporaryOf(const QString &fileName)
{
    return fileName + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".tmp");
}

void touch(const QString &path, const QByteArray &bytes = "left over")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SafeFile, ASaveRemovesTheStaleTemporariesOfItsFileAndNothingElse)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QString stale[] = {temporaryOf("desktop.json"), temporaryOf("desktop.json")};
    for (const auto &name : stale)
        touch(folder.filePath(name));
    touch(folder.filePath("outside"), "keep");
    const QString hex = QUuid::createUuid().toString(QUuid::Id128);
    const QString kept[] = {
        temporaryOf("shell-desktop.json"), // another file whose name ends in this one's
        temporaryOf("account.json"),
        temporaryOf(temporaryOf("desktop.json")), // a temporary of a file named like a temporary
        "desktop.json." + hex.left(31) + ".tmp",
        "desktop.json." + hex.toUpper() + ".tmp",
        "desktop.json." + hex + ".tmp.bak",
        "desktop.json.damaged",
        "outside",
    };
    for (const auto &name : kept)
        if (!folder.exists(name))
            touch(folder.filePath(name));
    // Named like temporaries of the file, but a folder and a link to another file.
    const QString notFiles[] = {temporaryOf("desktop.json"), temporaryOf("desktop.json")};
    ASSERT_TRUE(folder.mkdir(notFiles[0]));
    ASSERT_TRUE(QFile::link(folder.filePath("outside"), folder.filePath(notFiles[1])));
    // A save still at work in another process holds its temporary.
    const QString busy = temporaryOf("desktop.json");
    const int held = ::open(QFile::encodeName(folder.filePath(busy)).constData(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    SafeFile::replace(folder.filePath("desktop.json"), "{}");
    ::close(held);

    EXPECT_EQ(readBytes(folder.filePath("desktop.json")), "{}");
    for (const auto &name : stale)
        EXPECT_FALSE(folder.exists(name)) << qPrintable(name);
    for (const auto &name : kept)
        EXPECT_TRUE(folder.exists(name)) << qPrintable(name);
    for (const auto &name : notFiles)
        EXPECT_TRUE(QFileInfo(folder.filePath(name)).exists()) << qPrintable(name);
    EXPECT_TRUE(folder.exists(busy));
    EXPECT_EQ(readBytes(folder.filePath("outside")), "keep");
}

TEST(SafeFile, AFullDiskFailsWithItsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("desktop.json");
    SafeFile::replace(path, "old");
    SafeFile::redirectWritesForTests(QStringLiteral("/dev/full"));
    try {
        SafeFile::replace(path, "new");
        ADD_FAILURE() << "no failure";
    } catch (const SafeFileError &e) {
        EXPECT_EQ(e.step(), SafeFileError::Step::Write);
        EXPECT_EQ(e.error(), ENOSPC);
        EXPECT_EQ(e.reason(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        EXPECT_TRUE(e.message().endsWith(": " + e.reason() + ".")) << e.message().toStdString();
    }
    SafeFile::redirectWritesForTests({});
    EXPECT_EQ(readBytes(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {"desktop.json"});
}
