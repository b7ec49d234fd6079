// The crash handler as the composition root attaches it: under the program's name, over the main window.
#include "../support/EventLoop.h"

#include <Tarnwick.Shell.Desktop/App.h>
#include <core/Error.h>
#include <core/async/Async.h>
#include <core/diagnostics/DiagnosticLog.h>
#include <desktop-ui/crash/CrashHandler.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Tarnwick;
using Core::Diagnostics::DiagnosticLog;
using Desktop::CrashHandler;
using Test::pumpUntil;
using Test::run;

namespace {

QQuickWindow *crashWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == QStringLiteral("Tarnwick Shell") && window->transientParent())
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

QString heading(QQuickWindow *window)
{
    auto *item = window->findChild<QQuickItem *>(QStringLiteral("HeadingText"));
    return item ? item->property("text").toString() : QString();
}

class AppCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(data.isValid());
        oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        oldTerminate = std::get_terminate();
        static const bool prepared = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            QQuickStyle::setStyle(QStringLiteral("Universal"));
            return true;
        }();
        (void)prepared;
    }

    void TearDown() override
    {
        if (QQuickWindow *crash = crashWindow())
            crash->close();
        pumpUntil([] { return !crashWindow(); });
        if (app)
            run(app->mainViewModel()->closeAllAsync());
        app.reset();
        CrashHandler::setMainWindow(nullptr);
        Core::setUnobservedTaskHandler({});
        Core::setUiFailureHandler({});
        std::set_terminate(oldTerminate);
        DiagnosticLog::turnOff();
        qputenv("XDG_DATA_HOME", oldData);
    }

    QString logs() const { return data.filePath(QStringLiteral("Tarnwick/logs")); }

    void start()
    {
        ASSERT_NO_THROW(app = std::make_unique<Shell::Desktop::App>(*qGuiApp));
        ASSERT_TRUE(pumpUntil([&] { return app->mainWindow()->isExposed(); }));
    }

    QTemporaryDir data;
    QByteArray oldData;
    std::terminate_handler oldTerminate = nullptr;
    std::unique_ptr<Shell::Desktop::App> app;
};

} // namespace

TEST_F(AppCrashTest, TheStartShowsTheCrashThatEndedTheLastRunOverTheMainWindow)
{
    CrashHandler::save(QStringLiteral("Tarnwick Shell"),
        std::make_exception_ptr(Core::Error(QStringLiteral("Last run broke."))), false);
    ASSERT_TRUE(QFile::exists(CrashHandler::lastCrashFile()));

    start();
    QQuickWindow *crash = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (crash = crashWindow()) != nullptr; }));
    EXPECT_EQ(crash->transientParent(), app->mainWindow());
    EXPECT_EQ(heading(crash), QStringLiteral("Tarnwick Shell closed unexpectedly last time"));
    EXPECT_FALSE(QFile::exists(CrashHandler::lastCrashFile()));
}

TEST_F(AppCrashTest, AFailureAtTheUiBoundaryShowsTheCrashWindowAndTheWindowStays)
{
    start();
    Core::reportUiFailure(std::make_exception_ptr(Core::Error(QStringLiteral("A click broke."))), QStringLiteral("test"));
    QQuickWindow *crash = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (crash = crashWindow()) != nullptr; }));
    EXPECT_EQ(heading(crash), QStringLiteral("Tarnwick Shell hit a problem it did not expect"));
    EXPECT_EQ(QDir(logs()).entryList({QStringLiteral("crash-*.log")}, QDir::Files).size(), 1);
    EXPECT_FALSE(QFile::exists(CrashHandler::lastCrashFile()));
    EXPECT_TRUE(app->mainWindow()->isVisible());
}

// FIFOs where the saved commands and the last crash's note and file belong: a plain open() would wait for a writer
// before the window ever answered.
TEST_F(AppCrashTest, FifosWhereFilesBelongDoNotHoldTheStart)
{
    ASSERT_TRUE(QDir().mkpath(logs()));
    const QString crashFile = QDir(logs()).filePath(QStringLiteral("crash-") + DiagnosticLog::appName() + "-1-1.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(crashFile).constData(), 0600), 0);
    QFile note(CrashHandler::lastCrashFile());
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QFile::encodeName(crashFile));
    note.close();
    ASSERT_EQ(::mkfifo(QFile::encodeName(data.filePath(QStringLiteral("Tarnwick/shell-desktop.json"))).constData(), 0600),
        0);

    start();
    EXPECT_TRUE(pumpUntil([] { return !QFile::exists(CrashHandler::lastCrashFile()); }));
    EXPECT_FALSE(crashWindow());
    EXPECT_EQ(app->mainViewModel()->commands()->rowCount(), 0);
}
