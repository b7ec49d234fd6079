#include <Tarnwick.Shell.Desktop/commands/CommandStore.h>
#include <core/storage/SafeFile.h>
#include <desktop-ui/settings/StoreFile.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using Tarnwick::Core::SafeFile;
using Tarnwick::Desktop::FileError;
using Tarnwick::Shell::SavedCommand;
using Tarnwick::Shell::Desktop::CommandStore;

namespace {

SavedCommand cmd(const char *name, const char *command)
{
    return {QString::fromUtf8(name), QString::fromUtf8(command)};
}

class CommandStoreTest : public ::testing::Test {
protected:
    QString path() const { return folder.filePath(QStringLiteral("data/shell-desktop.json")); }

    void put(const QByteArray &bytes, const QString &file = {}) const
    {
        QDir().mkpath(folder.filePath(QStringLiteral("data")));
        QFile out(file.isEmpty() ? path() : file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    static QByteArray read(const QString &file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir folder;
};

TEST_F(CommandStoreTest, WritesTheFileByteForByteSortedAndEscaped)
{
    CommandStore store(path());
    EXPECT_TRUE(store.commands().isEmpty());
    EXPECT_FALSE(QFile::exists(path()));

    store.save(cmd("  Groups ", "  az group list --output table "));
    store.save(cmd("", "echo \"a\" && ls <x> 'y' + `z` \\ é \U0001F600\t"));
    EXPECT_EQ(read(path()),
        "{\n"
        "  \"commands\": [\n"
        "    {\n"
        "      \"name\": \"\",\n"
        "      \"command\": \"echo \\u0022a\\u0022 \\u0026\\u0026 ls \\u003Cx\\u003E \\u0027y\\u0027 \\u002B "
        "\\u0060z\\u0060 \\\\ \\u00E9 \\uD83D\\uDE00\",\n"
        "      \"label\": \"echo \\u0022a\\u0022 \\u0026\\u0026 ls \\u003Cx\\u003E \\u0027y\\u0027 \\u002B "
        "\\u0060z\\u0060 \\\\ \\u00E9 \\uD83D\\uDE00\"\n"
        "    },\n"
        "    {\n"
        "      \"name\": \"Groups\",\n"
        "      \"command\": \"az group list --output table\",\n"
        "      \"label\": \"Groups\"\n"
        "    }\n"
        "  ]\n"
        "}");
    // Read back as written, in the same order.
    EXPECT_EQ(CommandStore(path()).commands(), store.commands());
    EXPECT_EQ(store.commands().at(1), cmd("Groups", "az group list --output table"));

    store.remove(store.commands().at(0));
    store.remove(store.commands().at(0));
    EXPECT_EQ(read(path()), "{\n  \"commands\": []\n}");
    EXPECT_EQ(QFile::permissions(path()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(CommandStoreTest, SortsByLabelIgnoringCaseAndKeepsFileOrderForEqualLabels)
{
    put(R"({"commands":[{"name":"b","command":"1"},{"name":"A","command":"2"},{"name":"a","command":"3"},)"
        R"({"name":"_","command":"4"}]})");
    CommandStore store(path());
    QStringList labels;
    for (const SavedCommand &c : store.commands())
        labels << c.label();
    EXPECT_EQ(labels, (QStringList {QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("_")}));
}

TEST_F(CommandStoreTest, ReadsKeysInAnyCaseAndDropsEntriesThatBreakTheRules)
{
    put(R"({"Commands":[{"Name":" n ","COMMAND":" ls -l ","label":5,"extra":true},)"
        R"({"name":null,"command":"pwd"},null,{"name":"no command"},{"name":"x","command":null},)"
        R"({"name":"two","command":"a\nb"},{"name":"blank","command":"  "},)"
        R"({"name":"long","command":")" + QByteArray(4001, 'x') + R"("},)"
        R"({"name":"esc","command":"printf '\u001b]0;owned\u0007'"}]})");
    const QByteArray asRead = read(path());
    CommandStore store(path());
    EXPECT_EQ(store.commands(), (QList<SavedCommand> {cmd("n", "ls -l"), cmd("", "pwd")}));
    // The next save writes the list without what was dropped: the file as it was read stays beside it.
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), asRead);
    store.save(cmd("", "whoami"));
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), asRead);
}

// As long as the command window's boxes take, and no longer; the file itself is read only up to a limit.
TEST_F(CommandStoreTest, NamesAndCommandsLongerThanTheWindowTakesAreDroppedAndKept)
{
    const QByteArray longest(CommandStore::MaxFieldLength, 'n');
    const QByteArray padded = "ls" + QByteArray(CommandStore::MaxFieldLength - 1, ' '); // one line once trimmed
    put(R"({"commands":[{"name":")" + longest + R"(","command":"a"},{"name":")" + longest + R"(n","command":"b"},)"
        + R"({"name":"c","command":")" + padded + R"("}]})");
    const QByteArray asRead = read(path());
    EXPECT_EQ(CommandStore(path()).commands(), QList<SavedCommand> {cmd(longest.constData(), "a")});
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), asRead);

    const QByteArray huge
        = R"({"commands":[{"name":"x","command":"ls"}],"pad":")" + QByteArray(CommandStore::MaxFileBytes, ' ') + "\"}";
    put(huge);
    EXPECT_TRUE(CommandStore(path()).commands().isEmpty());
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), huge);
}

// What is not a regular file loads as an empty list (a FIFO would hold a plain open() until a writer came),
// and since nothing could be copied from it, it is not written over either: the refusal says why.
TEST_F(CommandStoreTest, WhatIsNotARegularFileLoadsEmptyAndIsNotWrittenOver)
{
    struct Case {
        const char *what;
        std::function<bool(const QByteArray &)> make;
    };
    const Case cases[] = {
        {"folder", [](const QByteArray &at) { return QDir().mkpath(QString::fromLocal8Bit(at + "/inside")); }},
        {"fifo", [](const QByteArray &at) { return ::mkfifo(at.constData(), 0600) == 0; }},
        {"link to /dev/null", [](const QByteArray &at) { return ::symlink("/dev/null", at.constData()) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(folder.filePath(QStringLiteral("data"))).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("data"))));
        ASSERT_TRUE(c.make(QFile::encodeName(path())));
        CommandStore store(path());
        EXPECT_TRUE(store.commands().isEmpty());
        try {
            store.save(cmd("", "ls"));
            ADD_FAILURE() << "saved in its place";
        } catch (const FileError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("\"%1\" is not a regular file, so the saved commands are not written "
                                                  "in its place. Move it away, then try again.")
                                       .arg(path()));
        }
        EXPECT_TRUE(store.commands().isEmpty());
        EXPECT_FALSE(QFileInfo(path()).isFile());
    }
}

// The copy is made through the safe writer: a full disk leaves the older copy whole, and while no copy of the
// damaged file could be made, saving does not write over it.
TEST_F(CommandStoreTest, ADamagedFileThatCouldNotBeCopiedIsNotWrittenOver)
{
    const QByteArray older = "older " + QByteArray(2048, 'o');
    const QByteArray damaged = "{\"commands\":[" + QByteArray(4096, 'd');
    put(older, path() + QStringLiteral(".damaged"));
    put(damaged);
    SafeFile::redirectWritesForTests(QStringLiteral("/dev/full"));
    CommandStore full(path());
    SafeFile::redirectWritesForTests({});
    EXPECT_TRUE(full.commands().isEmpty());
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), older);

    // A copy that cannot be written even with room on the disk: a folder where the copy goes.
    ASSERT_TRUE(QFile::remove(path() + QStringLiteral(".damaged")));
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral(".damaged/inside")));
    CommandStore store(path());
    try {
        store.save(cmd("", "ls"));
        ADD_FAILURE() << "saved over the damaged file";
    } catch (const FileError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no copy of it could be kept"))) << qPrintable(e.message());
    }
    EXPECT_TRUE(store.commands().isEmpty());
    EXPECT_EQ(read(path()), damaged);

    // Once the copy can be made, the save goes through.
    ASSERT_TRUE(QDir(path() + QStringLiteral(".damaged")).removeRecursively());
    store.save(cmd("", "ls"));
    EXPECT_EQ(read(path() + QStringLiteral(".damaged")), damaged);
    EXPECT_EQ(CommandStore(path()).commands(), QList<SavedCommand> {cmd("", "ls")});
}

TEST_F(CommandStoreTest, ADamagedFileIsKeptBesideAndTheListStartsEmpty)
{
    const QByteArray damaged[] = {"", "{", "[1]", "not json", R"({"commands":{}})", R"({"commands":["ls"]})",
        R"({"commands":[{"name":1,"command":"ls"}]})"};
    for (const QByteArray &bytes : damaged) {
        put("older copy", path() + QStringLiteral(".damaged"));
        put(bytes);
        CommandStore store(path());
        EXPECT_TRUE(store.commands().isEmpty()) << bytes.constData();
        EXPECT_EQ(read(path() + QStringLiteral(".damaged")), bytes) << bytes.constData();
        EXPECT_EQ(read(path()), bytes);
    }

    QFile::remove(path() + QStringLiteral(".damaged"));
    for (const QByteArray &empty : {QByteArray("null"), QByteArray("{}"), QByteArray("{\"commands\":null}")}) {
        put(empty);
        EXPECT_TRUE(CommandStore(path()).commands().isEmpty());
        EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".damaged"))) << empty.constData();
    }
}

TEST_F(CommandStoreTest, SaveReplacesTheSameTextAndAnEditDropsTheOldEntry)
{
    CommandStore store(path());
    store.save(cmd("list", "X"));
    store.save(cmd("other", "Z"));
    store.save(cmd("renamed", "X"));
    EXPECT_EQ(store.commands(), (QList<SavedCommand> {cmd("other", "Z"), cmd("renamed", "X")}));
    store.save(cmd("edited", "Y"), cmd("renamed", "X"));
    EXPECT_EQ(store.commands(), (QList<SavedCommand> {cmd("edited", "Y"), cmd("other", "Z")}));
    EXPECT_EQ(CommandStore(path()).commands(), store.commands());
}

TEST_F(CommandStoreTest, AFailedWriteThrowsAndLeavesTheListAsItWas)
{
    CommandStore store(path());
    store.save(cmd("", "ls"));
    // A folder in the file's place: the rename fails even for a user who may write anywhere.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/inside")));
    EXPECT_THROW(store.save(cmd("", "pwd")), FileError);
    EXPECT_THROW(store.remove(cmd("", "ls")), FileError);
    EXPECT_EQ(store.commands(), QList<SavedCommand> {cmd("", "ls")});
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("data"))).entryList(QDir::Files), QStringList());
}

} // namespace
