#include "QuickSupport.h"

#include <desktop-ui/settings/DiagnosticsSwitch.h>
#include <desktop-ui/settings/LogsFolder.h>
#include <desktop-ui/settings/SettingsStore.h>

#include <core/diagnostics/DiagnosticLog.h>
#include <support/EventLoop.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using Core::Diagnostics::DiagnosticLog;

namespace {

class DiagnosticsSwitchTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        qunsetenv("TARNWICK_DIAGNOSTICS");
        DiagnosticLog::turnOff();
    }
    void saveDiagnostics(bool on)
    {
        DesktopSettings settings;
        settings.diagnostics = on;
        store.save(settings);
    }

    QTemporaryDir dir;
    SettingsStore store {dir.filePath(QStringLiteral("desktop.json"))};
};

} // namespace

TEST_F(DiagnosticsSwitchTest, FollowsTheSettingsAndKeepsItsFile)
{
    DiagnosticsSwitch::follow(&store, dir.filePath(QStringLiteral("logs")));
    EXPECT_FALSE(DiagnosticLog::isOn());
    saveDiagnostics(true);
    ASSERT_TRUE(DiagnosticLog::isOn());
    const auto file = DiagnosticLog::currentFile();
    saveDiagnostics(true);
    EXPECT_EQ(DiagnosticLog::currentFile(), file);
    saveDiagnostics(false);
    EXPECT_FALSE(DiagnosticLog::isOn());
}

TEST_F(DiagnosticsSwitchTest, NeverTurnsOffALogTheEnvironmentAskedFor)
{
    DiagnosticsSwitch::follow(&store, dir.filePath(QStringLiteral("logs")));
    saveDiagnostics(true);
    qputenv("TARNWICK_DIAGNOSTICS", " Yes ");
    saveDiagnostics(false);
    EXPECT_TRUE(DiagnosticLog::isOn());
    qunsetenv("TARNWICK_DIAGNOSTICS");
    saveDiagnostics(false);
    EXPECT_FALSE(DiagnosticLog::isOn());
}

namespace {


class LogsFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldData = qgetenv("XDG_DATA_HOME");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &launcher, "open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("XDG_DATA_HOME", oldData);
    }

    QByteArray oldData;
    Tarnwick::Test::Launcher launcher;
    QTemporaryDir dir;
    QWindow window;
};

} // namespace

TEST_F(LogsFolderTest, MakesAndOpensTheLogsFolder)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    Tarnwick::Test::run(LogsFolder::openAsync(&window));
    const QString folder = dir.filePath(QStringLiteral("Tarnwick/logs"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened.first(), QUrl::fromLocalFile(folder));
}

TEST_F(LogsFolderTest, OpensNothingWithoutWindowOrFolder)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    Tarnwick::Test::run(LogsFolder::openAsync(nullptr));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Tarnwick"))));

    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName()));
    EXPECT_NO_THROW(Tarnwick::Test::run(LogsFolder::openAsync(&window)));
    EXPECT_TRUE(launcher.opened.isEmpty());
}

