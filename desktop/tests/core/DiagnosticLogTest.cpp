#include "core/diagnostics/DiagnosticLog.h"
#include "core/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Tarnwick::Core;
using namespace Tarnwick::Core::Diagnostics;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList logLines(const QString &path)
{
    QStringList lines = QString::fromUtf8(readAll(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

mode_t modeOf(const QString &path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

QStringList namesIn(const QString &folder, const QString &filter = QStringLiteral("*"))
{
    return QDir(folder).entryList({filter}, QDir::Files, QDir::Name);
}

void touch(const QString &path, qint64 secondsAgo)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}

class DiagnosticLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        DiagnosticLog::turnOff();
    }
    void TearDown() override { DiagnosticLog::turnOff(); }

    QString folder(const QString &name = QStringLiteral("logs")) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

TEST_F(DiagnosticLogTest, OneFilePerTurnOnWithNameModesAndHeader)
{
    const QString nested = folder(QStringLiteral("a/b/logs"));
    const auto path = DiagnosticLog::turnOn(nested);
    ASSERT_TRUE(path);
    EXPECT_EQ(DiagnosticLog::turnOn(folder(QStringLiteral("other"))), path);
    EXPECT_EQ(DiagnosticLog::currentFile(), path);
    EXPECT_TRUE(DiagnosticLog::isOn());
    EXPECT_FALSE(QDir(folder(QStringLiteral("other"))).exists());
    EXPECT_EQ(namesIn(nested).size(), 1);

    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QRegularExpression name(QStringLiteral("^%1-\\d{8}-\\d{6}-\\d{3}-%2\\.log$")
                                      .arg(QRegularExpression::escape(DiagnosticLog::appName()), pid));
    EXPECT_TRUE(name.match(QFileInfo(*path).fileName()).hasMatch()) << qPrintable(*path);
    EXPECT_EQ(QFileInfo(*path).absolutePath(), QDir(nested).absolutePath());
    EXPECT_EQ(modeOf(*path), 0600u);
    EXPECT_EQ(modeOf(folder(QStringLiteral("a"))), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);

    const QByteArray bytes = readAll(*path);
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\r\n"), 4);
    const QStringList lines = logLines(*path);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith(
        QStringLiteral("Tarnwick diagnostics log for ") + QCoreApplication::applicationName() + QLatin1Char(' ')));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Started \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d\\d:\\d\\d, "
                                          "process %1$")
                               .arg(pid))
            .match(lines[1])
            .hasMatch())
        << qPrintable(lines[1]);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^System: .+ \\((X64|X86|Arm64|Arm|\\w+)\\), Qt 6\\.\\d+\\.\\d+$"))
                    .match(lines[2])
                    .hasMatch())
        << qPrintable(lines[2]);
    EXPECT_EQ(lines[3], "Passwords, connection strings, tokens and row values are never written here. Times are UTC.");
}

TEST_F(DiagnosticLogTest, EntriesAreScrubbedUtcLinesAndTurnOffEndsTheFile)
{
    const auto first = DiagnosticLog::turnOn(folder());
    ASSERT_TRUE(first);
    DiagnosticLog::write(QStringLiteral("Azure"), QStringLiteral("GET https://u:pw@host Password=abc;\nsecond line"));
    DiagnosticLog::turnOff();
    EXPECT_FALSE(DiagnosticLog::isOn());
    EXPECT_FALSE(DiagnosticLog::currentFile());

    const QString text = QString::fromUtf8(readAll(*first));
    const QRegularExpression entry(
        QStringLiteral("\r\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z \\[Azure\\] GET "
                       "https://u:\\*\\*\\*@host Password=\\*\\*\\*;"
                       "\nsecond line\r\n\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z \\[Log\\] Diagnostics "
                       "turned off\\.\r\n$"));
    EXPECT_TRUE(entry.match(text).hasMatch()) << qPrintable(text);

    // Off: nothing is written and no file appears; on again: a new file.
    DiagnosticLog::write(QStringLiteral("Azure"), QStringLiteral("dropped"));
    EXPECT_EQ(readAll(*first), text.toUtf8());
    EXPECT_EQ(namesIn(folder()).size(), 1);
    const auto second = DiagnosticLog::turnOn(folder());
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(logLines(*second).size(), 4);
}

TEST_F(DiagnosticLogTest, WriteWhileOffCreatesNothing)
{
    DiagnosticLog::write(QStringLiteral("Shell"), QStringLiteral("nothing"));
    DiagnosticLog::error(
        QStringLiteral("Shell"), QStringLiteral("nothing"), std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_FALSE(DiagnosticLog::isOn());
}

TEST_F(DiagnosticLogTest, UnwritableFolderOrFullDiskTurnsTheLogOffQuietly)
{
    touch(folder(QStringLiteral("file")), 0);
    EXPECT_FALSE(DiagnosticLog::turnOn(folder(QStringLiteral("file/logs"))));
    EXPECT_FALSE(DiagnosticLog::isOn());
    EXPECT_FALSE(DiagnosticLog::saveCrash(QStringLiteral("report"), folder(QStringLiteral("file/logs"))));

    // A file-size limit stands in for a full disk: the next write fails with EFBIG.
    const auto path = DiagnosticLog::turnOn(folder());
    ASSERT_TRUE(path);
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = rlim_t(QFileInfo(*path).size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    DiagnosticLog::write(QStringLiteral("Shell"), QStringLiteral("a line longer than ten bytes"));
    const bool onAfterFailure = DiagnosticLog::isOn();
    DiagnosticLog::write(QStringLiteral("Shell"), QStringLiteral("later"));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(onAfterFailure);
    EXPECT_FALSE(DiagnosticLog::currentFile());
    EXPECT_FALSE(readAll(*path).contains("later"));
    EXPECT_TRUE(DiagnosticLog::turnOn(folder()));
}

TEST(DiagnosticLog, IsAskedForAndAppName)
{
    for (const char *yes : {" YES ", "On", "1", "true", "\ttrue\n"})
        EXPECT_TRUE(DiagnosticLog::isAskedFor(QString::fromLatin1(yes))) << yes;
    EXPECT_FALSE(DiagnosticLog::isAskedFor(std::nullopt));
    for (const char *no : {"", "0", "no", "enabled", "off"})
        EXPECT_FALSE(DiagnosticLog::isAskedFor(QString::fromLatin1(no))) << no;

    const QString saved = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("My App+1.x"));
    EXPECT_EQ(DiagnosticLog::appName(), "My_App_1.x");
    QCoreApplication::setApplicationName(QStringLiteral("Ünï ǅ9/\U0001F600"));
    EXPECT_EQ(DiagnosticLog::appName(), QStringLiteral("Ünï_ǅ9___"));
    QCoreApplication::setApplicationName(saved);
}

TEST_F(DiagnosticLogTest, PruneKeepsTheNewestOfOnePrefix)
{
    const QString logs = folder();
    QDir().mkpath(logs);
    const QString prefix = DiagnosticLog::appName() + QLatin1Char('-');
    for (int i = 1; i <= 12; ++i)
        touch(QStringLiteral("%1/%2old%3.log").arg(logs, prefix).arg(i, 2, 10, QLatin1Char('0')), 1000 - i);
    for (int i = 1; i <= 3; ++i)
        touch(QStringLiteral("%1/crash-%2old%3.log").arg(logs, prefix).arg(i), 5000);
    touch(logs + QStringLiteral("/") + prefix + QStringLiteral("notes.txt"), 5000);

    const auto path = DiagnosticLog::turnOn(logs);
    ASSERT_TRUE(path);
    const QStringList kept = namesIn(logs, prefix + QStringLiteral("*.log"));
    EXPECT_EQ(kept.size(), 10);
    EXPECT_FALSE(kept.contains(prefix + QStringLiteral("old03.log")));
    EXPECT_TRUE(kept.contains(prefix + QStringLiteral("old04.log")));
    EXPECT_TRUE(kept.contains(QFileInfo(*path).fileName()));
    EXPECT_EQ(namesIn(logs, QStringLiteral("crash-*")).size(), 3);
    EXPECT_EQ(namesIn(logs, QStringLiteral("*.txt")).size(), 1);

    // Equal times fall back to the name, descending; a negative count keeps nothing.
    const QString tied = folder(QStringLiteral("tied"));
    QDir().mkpath(tied);
    const QDateTime when = QDateTime::currentDateTime().addSecs(-60);
    for (const char *name : {"p-a.log", "p-b.log", "p-c.log"}) {
        QFile file(tied + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setFileTime(when, QFileDevice::FileModificationTime);
    }
    DiagnosticLog::prune(tied, QStringLiteral("p-"), 2);
    EXPECT_EQ(namesIn(tied), (QStringList {QStringLiteral("p-b.log"), QStringLiteral("p-c.log")}));
    DiagnosticLog::prune(tied, QStringLiteral("p-"), -1);
    EXPECT_TRUE(namesIn(tied).isEmpty());
}

TEST_F(DiagnosticLogTest, CrashFilesAreNumberedScrubbedAndWrittenWhileOff)
{
    const QString crashes = folder(QStringLiteral("crashes"));
    const auto first = DiagnosticLog::saveCrash(QStringLiteral("Boom with Password=abc"), crashes);
    const auto second = DiagnosticLog::saveCrash(QStringLiteral("Again"), crashes);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(readAll(*first), "Boom with Password=***");
    EXPECT_EQ(modeOf(*first), 0600u);

    const QRegularExpression name(QStringLiteral("^crash-%1-\\d{8}-\\d{6}-\\d{3}-%2-(\\d+)\\.log$")
                                      .arg(QRegularExpression::escape(DiagnosticLog::appName()))
                                      .arg(QCoreApplication::applicationPid()));
    const auto firstMatch = name.match(QFileInfo(*first).fileName());
    const auto secondMatch = name.match(QFileInfo(*second).fileName());
    ASSERT_TRUE(firstMatch.hasMatch() && secondMatch.hasMatch()) << qPrintable(*first);
    EXPECT_EQ(secondMatch.captured(1).toInt(), firstMatch.captured(1).toInt() + 1);

    // While on, the report is also one entry of the log.
    const auto log = DiagnosticLog::turnOn(folder());
    ASSERT_TRUE(log);
    ASSERT_TRUE(DiagnosticLog::saveCrash(QStringLiteral("line one\nsecret=xyz"), crashes));
    EXPECT_TRUE(readAll(*log).endsWith("Z [Crash] line one\nsecret=***\r\n"));
}

class CountingError : public Error {
public:
    using Error::Error;
    QString typeName() const override
    {
        ++described;
        return QStringLiteral("Tarnwick.Tests.CountingError");
    }
    static inline std::atomic<int> described {0};
};

TEST_F(DiagnosticLogTest, DescribeAndError)
{
    const auto inner = std::make_exception_ptr(std::runtime_error("disk token=abc gone"));
    const auto middle = std::make_exception_ptr(Error(QStringLiteral("Could not read."), inner));
    const auto outer = std::make_exception_ptr(CountingError(QStringLiteral("Sign-in failed."), middle));
    CountingError::described = 0;
    EXPECT_EQ(DiagnosticLog::describe(outer),
        "Tarnwick.Tests.CountingError: Sign-in failed.\r\n"
        "  Inner: Tarnwick.Core.Error: Could not read.\r\n"
        "  Inner: std::runtime_error: disk token=*** gone");
    EXPECT_EQ(DiagnosticLog::describe(std::make_exception_ptr(std::out_of_range("x"))),
        "System.ArgumentOutOfRangeException: x");

    CountingError::described = 0;
    DiagnosticLog::error(QStringLiteral("SignIn"), QStringLiteral("Token"), outer);
    EXPECT_EQ(CountingError::described, 0);

    const auto path = DiagnosticLog::turnOn(folder());
    ASSERT_TRUE(path);
    DiagnosticLog::error(QStringLiteral("SignIn"), QStringLiteral("Token"), outer);
    EXPECT_TRUE(
        QString::fromUtf8(readAll(*path))
            .endsWith(QStringLiteral("Z [SignIn] Token failed: Tarnwick.Tests.CountingError: Sign-in failed.\r\n"
                                     "  Inner: Tarnwick.Core.Error: Could not read.\r\n"
                                     "  Inner: std::runtime_error: disk token=*** gone\r\n")));
}

TEST_F(DiagnosticLogTest, ConcurrentWritersKeepWholeLines)
{
    const auto path = DiagnosticLog::turnOn(folder());
    ASSERT_TRUE(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                DiagnosticLog::write(QStringLiteral("T%1").arg(t), QStringLiteral("entry %1 pwd=x").arg(i));
        });
    for (auto &thread : threads)
        thread.join();
    const QStringList lines = logLines(*path);
    ASSERT_EQ(lines.size(), 4 + 1000);
    const QRegularExpression entry(QStringLiteral("^[\\d: .-]{23}Z \\[T\\d\\] entry \\d+ pwd=\\*\\*\\*$"));
    for (qsizetype i = 4; i < lines.size(); ++i)
        ASSERT_TRUE(entry.match(lines[i]).hasMatch()) << qPrintable(lines[i]);
}

// The variable is read once per process, so the check runs in a fresh one.
TEST(DiagnosticLogEnvironment, VariableTurnsTheLogOnInTheDataFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("TARNWICK_DIAGNOSTICS", " on ");
    EXPECT_EXIT(
        {
            const auto file = DiagnosticLog::currentFile();
            const bool ok = DiagnosticLog::isOn() && file
                && QFileInfo(*file).absolutePath() == home.path() + QStringLiteral("/Tarnwick/logs");
            QDir(home.path()).removeRecursively();
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    qunsetenv("TARNWICK_DIAGNOSTICS");
    qunsetenv("XDG_DATA_HOME");
}

} // namespace
