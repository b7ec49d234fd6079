#include <desktop-ui/settings/SettingsStore.h>
#include <desktop-ui/settings/StoreFile.h>

#include <core/storage/SafeFile.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Tarnwick::Desktop;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("desktop.json")); }
};

} // namespace

TEST_F(SettingsStoreTest, MissingFileGivesDefaultsAndCreatesNothing)
{
    SettingsStore store(file());
    EXPECT_EQ(store.current(), DesktopSettings {});
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(store.current().toString(),
        QStringLiteral("DesktopSettings { TenantId = , RulesFile = , UseAzureCli = "
                       "False, Theme = System, Diagnostics = False }"));
}

TEST_F(SettingsStoreTest, SavingDefaultsWritesTheExactSevenLines)
{
    SettingsStore store(file());
    store.save(DesktopSettings {});
    EXPECT_EQ(readBytes(file()),
        QByteArray("{\r\n  \"tenantId\": null,\r\n  \"rulesFile\": null,\r\n  \"useAzureCli\": "
                   "false,\r\n  \"theme\": \"System\",\r\n  \"diagnostics\": false\r\n}"));
}

TEST_F(SettingsStoreTest, SavedRecordRoundTripsAndIsPrivate)
{
    SettingsStore store(file());
    const DesktopSettings settings {
        QStringLiteral("t-1"), QStringLiteral("C:\\rules <x>.json"), true, ThemeChoice::Dark, true};
    store.save(settings);
    EXPECT_EQ(SettingsStore(file()).current(), settings);
    EXPECT_TRUE(readBytes(file()).contains("\"theme\": \"Dark\""));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(file()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

struct LoadCase {
    const char *name;
    QByteArray content;
    DesktopSettings expected;
    bool damaged;
};

class SettingsLoadTest : public SettingsStoreTest, public ::testing::WithParamInterface<LoadCase> { };

TEST_P(SettingsLoadTest, FollowsTheLoadRules)
{
    const LoadCase &c = GetParam();
    writeBytes(dir.filePath(QStringLiteral("desktop.json.damaged")), "older copy");
    writeBytes(file(), c.content);
    SettingsStore store(file());
    EXPECT_EQ(store.current(), c.expected) << store.current().toString().toStdString();
    EXPECT_EQ(readBytes(file() + QStringLiteral(".damaged")), c.damaged ? c.content : QByteArray("older copy"));
    EXPECT_EQ(readBytes(file()), c.content); // never written back
}

static DesktopSettings withTheme(ThemeChoice theme)
{
    DesktopSettings s;
    s.theme = theme;
    return s;
}

static DesktopSettings onlyAzureCli()
{
    DesktopSettings s;
    s.useAzureCli = true;
    return s;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsLoadTest,
    ::testing::Values(LoadCase {"null", " null\r\n", {}, false}, LoadCase {"bomNull", "\xEF\xBB\xBFnull", {}, false},
        LoadCase {"brace", "{", {}, true}, LoadCase {"empty", "", {}, true},
        LoadCase {"lowerTheme", "{\"theme\": \"dark\"}", withTheme(ThemeChoice::Dark), false},
        LoadCase {"numberTheme", "{\"theme\": 2}", withTheme(ThemeChoice::Dark), false},
        LoadCase {"outsideTheme", "{\"theme\": 7}", withTheme(static_cast<ThemeChoice>(7)), false},
        LoadCase {"unknownTheme", "{\"theme\": \"Blue\"}", {}, true},
        LoadCase {"fractionTheme", "{\"theme\": 1.5}", {}, true},
        LoadCase {"onlyCli", "{\"useAzureCli\": true, \"TenantId\": \"x\", \"other\": [1]}", onlyAzureCli(), false},
        LoadCase {"stringBool", "{\"useAzureCli\": \"true\"}", {}, true},
        LoadCase {"nullBool", "{\"diagnostics\": null}", {}, true},
        LoadCase {"numberTenant", "{\"tenantId\": 5}", {}, true},
        LoadCase {"trailingComma", "{\"useAzureCli\": true,}", {}, true}, LoadCase {"comment", "// x\n{}", {}, true},
        LoadCase {"array", "[]", {}, true}, LoadCase {"twoValues", "{} {}", {}, true},
        LoadCase {"breakout", "1],[2", {}, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, SaveRaisesChangedOnceWithTheNewRecord)
{
    SettingsStore store(file());
    QSignalSpy changed(&store, &SettingsStore::changed);
    DesktopSettings next;
    next.tenantId = QStringLiteral("abc");
    int seenDuring = 0;
    QObject::connect(&store, &SettingsStore::changed, [&] { seenDuring += store.current() == next; });
    store.save(next);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(seenDuring, 1);
}

TEST_F(SettingsStoreTest, FailedSaveKeepsCurrentAndStaysSilent)
{
    // The target is a folder, so the rename fails after the temporary file was written.
    SettingsStore store(file());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("desktop.json/inside")));
    QSignalSpy changed(&store, &SettingsStore::changed);
    DesktopSettings next;
    next.diagnostics = true;
    EXPECT_THROW(store.save(next), FileError);
    EXPECT_EQ(store.current(), DesktopSettings {});
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}

TEST_F(SettingsStoreTest, SaveRemovesTheTemporariesAnInterruptedSaveLeft)
{
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString own = file() + "." + hex + ".tmp";
    const QString others = dir.filePath("shell-desktop.json." + hex + ".tmp");
    writeBytes(own, "{\"theme\": \"Da");
    writeBytes(others, "[");
    SettingsStore store(file());
    store.save(DesktopSettings {});
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(others));
}

TEST_F(SettingsStoreTest, UnreadableFileThrowsFromTheConstructor)
{
    // Neither can be read, even by root; a FIFO would hold a plain open() until a writer came.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    EXPECT_THROW(SettingsStore store(file()), FileError);
    ASSERT_TRUE(QFile::remove(file()));
    ASSERT_TRUE(QDir().mkdir(file()));
    EXPECT_THROW(SettingsStore store(file()), FileError);
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral(".damaged")));
}

TEST_F(SettingsStoreTest, AFileFarLargerThanSettingsIsReadNoFurtherAndKeptAsDamaged)
{
    QByteArray huge = "{\"tenantId\": \"" + QByteArray(SettingsStore::MaxFileBytes, 'x') + "\"}";
    writeBytes(file(), huge);
    SettingsStore store(file());
    EXPECT_EQ(store.current(), DesktopSettings {});
    EXPECT_EQ(readBytes(file() + QStringLiteral(".damaged")), huge);
}

TEST(StoreFileTest, WriteMakesMissingFoldersAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    const QString path = folder + QStringLiteral("/file.txt");
    StoreFile::write(path, QStringLiteral("first \u00e9"));
    StoreFile::write(path, QStringLiteral("second"));
    EXPECT_EQ(readBytes(path), QByteArray("second"));
    EXPECT_TRUE(leftovers(folder).isEmpty());
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(StoreFileTest, WriteIsUtf8WithoutByteOrderMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    StoreFile::write(path, QStringLiteral("\u00e9"));
    EXPECT_EQ(readBytes(path), QByteArray("\xC3\xA9"));
}

TEST(StoreFileTest, KeepDamagedNeverFails)
{
    QTemporaryDir dir;
    EXPECT_FALSE(StoreFile::keepDamaged(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(StoreFile::keepDamaged(dir.path())); // a folder cannot be read as a file
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.damaged"))));
}

// A full disk must not cost the older copy: it stays whole, and the caller learns that no copy was made.
TEST(StoreFileTest, ACopyThatFailsLeavesTheOlderCopyWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shell-desktop.json"));
    const QByteArray older(2048, 'o');
    const QByteArray damaged(4096, 'd');
    writeBytes(path + QStringLiteral(".damaged"), older);
    writeBytes(path, damaged);

    Tarnwick::Core::SafeFile::redirectWritesForTests(QStringLiteral("/dev/full"));
    const bool kept = StoreFile::keepDamaged(path);
    Tarnwick::Core::SafeFile::redirectWritesForTests({});
    EXPECT_FALSE(kept);
    EXPECT_EQ(readBytes(path + QStringLiteral(".damaged")), older);
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());

    EXPECT_TRUE(StoreFile::keepDamaged(path));
    EXPECT_EQ(readBytes(path + QStringLiteral(".damaged")), damaged);
}
