#include "QuickSupport.h"

#include <desktop-ui/mvvm/AsyncCommand.h>
#include <desktop-ui/crash/CrashHandler.h>
#include <desktop-ui/crash/CrashReport.h>
#include <desktop-ui/crash/CrashWindowViewModel.h>

#include <core/Error.h>
#include <core/async/Async.h>
#include <core/async/Completion.h>
#include <core/diagnostics/DiagnosticLog.h>
#include <support/EventLoop.h>

#include <gmock/gmock.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using Core::Diagnostics::DiagnosticLog;
using Tarnwick::Test::findItem;
using Tarnwick::Test::findWindow;
using Tarnwick::Test::pumpUntil;

namespace {

const QString AppName = QStringLiteral("Tarnwick Shell");

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}


// A private data folder, and the process-wide hooks put back afterwards.
class CrashHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldData = qgetenv("XDG_DATA_HOME");
        // A death test's child runs the test again from the start: it keeps the folder its parent made.
        if (qEnvironmentVariableIsSet(ChildData)) {
            dataPath = qEnvironmentVariable(ChildData);
        } else {
            temporary.emplace();
            ASSERT_TRUE(temporary->isValid());
            dataPath = temporary->path();
        }
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataPath));
        oldTerminate = std::get_terminate();
        DiagnosticLog::turnOff();
    }

    void TearDown() override
    {
        if (QQuickWindow *crash = findWindow(AppName))
            crash->close();
        pumpUntil([] { return !findWindow(AppName); });
        CrashHandler::setMainWindow(nullptr);
        Core::setUnobservedTaskHandler({});
        Core::setUiFailureHandler({});
        std::set_terminate(oldTerminate);
        DiagnosticLog::turnOff();
        QCoreApplication::setApplicationVersion(QString());
        qputenv("XDG_DATA_HOME", oldData);
    }

    QString logs() const { return dataPath + QStringLiteral("/Tarnwick/logs"); }
    // Runs the statement in a child that shares this data folder.
    template <typename Statement>
    void inChild(Statement statement)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        qputenv(ChildData, QFile::encodeName(dataPath));
        statement();
        qunsetenv(ChildData);
    }
    QStringList crashFiles() const
    {
        return QDir(logs()).entryList({QStringLiteral("crash-*.log")}, QDir::Files, QDir::Name);
    }
    QString note() const { return CrashHandler::lastCrashFile(); }

    QQuickWindow *shownCrashWindow()
    {
        QQuickWindow *window = nullptr;
        EXPECT_TRUE(pumpUntil([&] { return (window = findWindow(AppName)) && window->isExposed(); }));
        return window;
    }

    static QString text(QQuickWindow *window, const char *name)
    {
        QQuickItem *item = findItem(window, QString::fromLatin1(name));
        EXPECT_TRUE(item) << name;
        return item ? item->property("text").toString() : QString();
    }
    // A text box shows CR LF as one line break.
    static QString shownText(QQuickWindow *window, const char *name)
    {
        return text(window, name).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }

    static constexpr const char *ChildData = "CRASH_TEST_DATA_HOME";
    std::optional<QTemporaryDir> temporary;
    QString dataPath;
    QByteArray oldData;
    std::terminate_handler oldTerminate = nullptr;
    QQmlEngine engine;
};

} // namespace

TEST(CrashReportTest, LinesOfTheReportWithSecretsMasked)
{
    DiagnosticLog::turnOff();
    const QDateTime when(QDate(2025, 3, 14), QTime(9, 26, 53), QTimeZone(3600));
    const auto failure = std::make_exception_ptr(
        Core::Error(QStringLiteral("Request sent Authorization: Bearer abc.def.ghi and failed.")));

    const QStringList lines = CrashReport::build(AppName, failure, when, false).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("Tarnwick Shell unknown"));
    EXPECT_EQ(lines[1], QStringLiteral("When: 2025-03-14 09:26:53 +01:00"));
    EXPECT_EQ(lines[2], QStringLiteral("System: ") + DiagnosticLog::systemDescription());
    EXPECT_EQ(lines[3], QStringLiteral("Where: a background thread; the app had to close"));
    EXPECT_EQ(lines[4], QStringLiteral("Diagnostics log: off"));
    EXPECT_EQ(lines[5], QStringLiteral("Support: support@tarnwick.dev"));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("Tarnwick.Core.Error: Request sent Authorization: *** and failed."));
    EXPECT_EQ(lines[8], QString());

    QTemporaryDir folder;
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.7.1"));
    const auto log = DiagnosticLog::turnOn(folder.path());
    ASSERT_TRUE(log);
    const QStringList survived = CrashReport::build(AppName, failure, when, true).split(QStringLiteral("\r\n"));
    DiagnosticLog::turnOff();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(survived[0], QStringLiteral("Tarnwick Shell 2.5.7"));
    EXPECT_EQ(survived[3], QStringLiteral("Where: the screen's thread; the app kept going"));
    EXPECT_EQ(survived[4], QStringLiteral("Diagnostics log: ") + *log);
}

TEST_F(CrashHandlerTest, ACrashThatEndsTheProcessLeavesAFileAndANoteReadOnce)
{
    const auto failure = std::make_exception_ptr(Core::Error(QStringLiteral("Gone with token=abc now.")));
    const QString report = CrashHandler::save(AppName, failure, false);
    EXPECT_TRUE(report.contains(QStringLiteral("Gone with token=*** now.")));
    ASSERT_EQ(crashFiles().size(), 1);
    const QString crashFile = QDir(logs()).filePath(crashFiles().first());
    EXPECT_EQ(readText(crashFile), report);
    EXPECT_EQ(note(), QDir(logs()).filePath(QStringLiteral("last-crash-") + DiagnosticLog::appName() + ".txt"));
    EXPECT_EQ(readText(note()), crashFile);

    EXPECT_EQ(CrashHandler::takeLastCrash(), report);
    EXPECT_FALSE(QFile::exists(note()));
    EXPECT_EQ(CrashHandler::takeLastCrash(), std::nullopt);

    // A failure the program survived leaves no note.
    CrashHandler::save(AppName, failure, true);
    EXPECT_EQ(crashFiles().size(), 2);
    EXPECT_FALSE(QFile::exists(note()));
}

TEST_F(CrashHandlerTest, ANoteNamingAnythingButACrashFileInTheLogsFolderShowsNothingAndGoes)
{
    CrashHandler::save(AppName, std::make_exception_ptr(Core::Error(QStringLiteral("Real."))), false);
    ASSERT_EQ(crashFiles().size(), 1);
    const QString real = QDir(logs()).filePath(crashFiles().first());
    const QString crashName = QStringLiteral("crash-") + DiagnosticLog::appName() + QStringLiteral("-1.log");

    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(crashName);
    writeText(outside, QStringLiteral("private key"));
    const QString link = QDir(logs()).filePath(QStringLiteral("crash-") + DiagnosticLog::appName() + "-link.log");
    ASSERT_TRUE(QFile::link(outside, link));
    const QString other = QDir(logs()).filePath(QStringLiteral("notes.log"));
    writeText(other, QStringLiteral("not a crash"));
    writeText(QDir(logs()).filePath(QStringLiteral("../") + crashName), QStringLiteral("beside the folder"));

    const QString named[] = {
        outside, // a crash file's name, elsewhere
        link, // inside, but a link to elsewhere
        other, // inside, but no crash file
        QDir(logs()).filePath(QStringLiteral("../") + crashName), // climbs out of the folder
        QStringLiteral("Tarnwick/logs/") + crashFiles().first(), // not a full path
        real + QStringLiteral(".gone"), // removed since
    };
    for (const QString &path : named) {
        writeText(note(), path);
        EXPECT_EQ(CrashHandler::takeLastCrash(), std::nullopt) << qPrintable(path);
        EXPECT_FALSE(QFile::exists(note())) << qPrintable(path);
    }

    // The same file by a path that only looks roundabout is still shown.
    writeText(note(), QStringLiteral(" ") + QDir(logs()).filePath(QStringLiteral("../logs/")) + crashFiles().first()
            + QStringLiteral("\r\n"));
    EXPECT_EQ(CrashHandler::takeLastCrash(), readText(real));
}

// A FIFO would hold a plain open() until a writer came, and the window would never answer.
TEST_F(CrashHandlerTest, AFifoForTheNoteOrTheCrashFileIsNotWaitedOn)
{
    CrashHandler::save(AppName, std::make_exception_ptr(Core::Error(QStringLiteral("Real."))), false);
    ASSERT_TRUE(QFile::remove(note()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(note()).constData(), 0600), 0);
    EXPECT_EQ(CrashHandler::takeLastCrash(), std::nullopt);
    EXPECT_FALSE(QFile::exists(note()));

    const QString fifo = QDir(logs()).filePath(QStringLiteral("crash-") + DiagnosticLog::appName() + "-fifo.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    writeText(note(), fifo);
    EXPECT_EQ(CrashHandler::takeLastCrash(), std::nullopt);
    EXPECT_FALSE(QFile::exists(note()));
}

// Only what the crash window shows is read, cut before a character that does not fit whole.
TEST_F(CrashHandlerTest, OnlyTheStartOfAHugeCrashFileIsRead)
{
    CrashHandler::save(AppName, std::make_exception_ptr(Core::Error(QStringLiteral("Real."))), false);
    const QString crashFile = readText(note());
    QByteArray huge = QByteArray(CrashHandler::MaxShownBytes - 1, 'x') + "\xC3\xA9";
    huge += QByteArray(3 * CrashHandler::MaxShownBytes, 'y');
    {
        QFile file(crashFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(huge);
    }
    EXPECT_EQ(CrashHandler::takeLastCrash(), QString(CrashHandler::MaxShownBytes - 1, QLatin1Char('x')));
}

TEST_F(CrashHandlerTest, SavingACrashNeverWaitsForTheLogsLock)
{
    ASSERT_TRUE(DiagnosticLog::turnOn(logs()));
    auto held = DiagnosticLog::holdLockForTests();
    auto saved = std::async(std::launch::async, [] {
        return CrashHandler::save(AppName, std::make_exception_ptr(Core::Error(QStringLiteral("Stuck."))), false);
    });
    // A generous limit that only keeps a hung run from hanging the suite.
    const bool done = saved.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    held.unlock();
    ASSERT_TRUE(done);
    EXPECT_TRUE(saved.get().contains(QStringLiteral("Stuck.")));
    EXPECT_EQ(crashFiles().size(), 1);
    EXPECT_TRUE(QFile::exists(note()));
}

TEST_F(CrashHandlerTest, AFailedDetachedTaskIsLoggedUnderTaskOnly)
{
    const auto log = DiagnosticLog::turnOn(logs());
    ASSERT_TRUE(log);
    CrashHandler::attach(AppName);
    bool ran = false;
    Core::startDetached(
        [&]() -> QCoro::Task<void> {
            ran = true;
            throw Core::Error(QStringLiteral("Nobody waited with pwd=hunter2 here."));
            co_return;
        },
        QStringLiteral("test"));
    ASSERT_TRUE(ran);
    QCoreApplication::processEvents();
    const QString text = readText(*log);
    EXPECT_TRUE(text.contains(QStringLiteral(
        "Z [Task] A background task failed: Tarnwick.Core.Error: Nobody waited with pwd=*** here.\r\n")))
        << qPrintable(text);
    EXPECT_TRUE(crashFiles().isEmpty());
    EXPECT_FALSE(findWindow(AppName));
}

TEST_F(CrashHandlerTest, AFailureOnTheScreensThreadShowsTheCrashWindowAndTheProgramGoesOn)
{
    QPointer<QQuickWindow> older = Tarnwick::Test::makeWindow(engine,
        "import QtQuick\nWindow { width: 400; height: 300; visible: true; title: \"Older\" }");
    QPointer<QQuickWindow> owner = Tarnwick::Test::makeWindow(engine,
        "import QtQuick\nWindow { width: 900; height: 700; visible: true; title: \"Owner\" }");
    ASSERT_TRUE(owner && older);
    CrashHandler::attach(AppName);
    EXPECT_EQ(CrashHandler::owner(), owner.data());

    AsyncCommand command([](QVariant, std::stop_token) -> QCoro::Task<void> {
        throw Core::Error(QStringLiteral("The click broke, Authorization: Bearer abc.def."));
        co_return;
    });
    command.execute();
    QQuickWindow *crash = shownCrashWindow();
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->transientParent(), owner.data());
    EXPECT_EQ(crash->modality(), Qt::WindowModal);
    EXPECT_EQ(crash->width(), 680);
    EXPECT_EQ(text(crash, "HeadingText"), QStringLiteral("Tarnwick Shell hit a problem it did not expect"));
    EXPECT_EQ(text(crash, "NoteText"),
        QStringLiteral("You can keep working, but if something looks wrong, close the app and open it again. "
                       "To help us fix it, copy the details and send them to support@tarnwick.dev."));
    ASSERT_EQ(crashFiles().size(), 1);
    const QString details = shownText(crash, "DetailsBox");
    EXPECT_EQ(details, readText(QDir(logs()).filePath(crashFiles().first())));
    EXPECT_TRUE(details.contains(QStringLiteral("Where: the screen's thread; the app kept going\r\n")));
    EXPECT_TRUE(details.contains(QStringLiteral("The click broke, Authorization: ***")));
    EXPECT_FALSE(QFile::exists(note()));

    // The same failure again while the window is open: a second file, no second window.
    command.execute();
    ASSERT_TRUE(pumpUntil([&] { return crashFiles().size() == 2; }));
    QCoreApplication::processEvents();
    int shown = 0;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        shown += window->isVisible() && window->title() == AppName;
    EXPECT_EQ(shown, 1);

    QTest::keyClick(crash, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([] { return !findWindow(AppName); }));
    EXPECT_TRUE(owner->isVisible());
    // The program goes on, and a later failure gets a window again.
    command.execute();
    ASSERT_TRUE(shownCrashWindow());
    delete owner.data();
    delete older.data();
}

TEST_F(CrashHandlerTest, TheCrashWindowsButtonsCopyMailAndOpenTheLogsFolder)
{
    Tarnwick::Test::Launcher launcher;
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &launcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &launcher, "open");
    QPointer<QQuickWindow> owner = Tarnwick::Test::makeWindow(engine,
        "import QtQuick\nWindow { width: 900; height: 700; visible: true; title: \"Owner\" }");
    ASSERT_TRUE(owner);
    CrashHandler::attach(AppName);

    for (const auto &[version, subject] : {std::pair {"", "Tarnwick%20Shell%20%20crash"},
             std::pair {"1.4.2", "Tarnwick%20Shell%201.4.2%20crash"}}) {
        QCoreApplication::setApplicationVersion(QString::fromLatin1(version));
        QGuiApplication::clipboard()->clear();
        launcher.opened.clear();
        Core::reportUiFailure(std::make_exception_ptr(Core::Error(QStringLiteral("Broke."))), QStringLiteral("test"));
        QQuickWindow *crash = shownCrashWindow();
        ASSERT_TRUE(crash);
        auto *model = crash->property("viewModel").value<CrashWindowViewModel *>();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->emailToolTip(), QStringLiteral("Write to support@tarnwick.dev, then paste the details"));
        auto click = [&](const char *name) {
            QQuickItem *button = findItem(crash, QString::fromLatin1(name));
            ASSERT_TRUE(button) << name;
            QTest::mouseClick(crash, Qt::LeftButton, {},
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };

        click("CopyButton");
        ASSERT_TRUE(pumpUntil([&] { return text(crash, "StatusText") == QStringLiteral("Copied."); }));
        // Exactly the report, CR LF line ends included.
        ASSERT_EQ(crashFiles().size(), 1);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), readText(QDir(logs()).filePath(crashFiles().first())));
        EXPECT_EQ(shownText(crash, "DetailsBox"), QGuiApplication::clipboard()->text());

        click("EmailButton");
        ASSERT_TRUE(pumpUntil([&] { return launcher.opened.size() == 1; }));
        EXPECT_EQ(launcher.opened[0].toString(QUrl::FullyEncoded),
            QStringLiteral("mailto:support@tarnwick.dev?subject=") + QString::fromLatin1(subject));

        click("OpenLogsButton");
        ASSERT_TRUE(pumpUntil([&] { return launcher.opened.size() == 2; }));
        EXPECT_EQ(launcher.opened[1], QUrl::fromLocalFile(logs()));

        click("CloseButton");
        ASSERT_TRUE(pumpUntil([] { return !findWindow(AppName); })) << version;
        for (const QString &name : crashFiles())
            QFile::remove(QDir(logs()).filePath(name));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    delete owner.data();
}

// The process really ends, so the crash happens in a child; the next start is this process.
TEST_F(CrashHandlerTest, AFailureOnABackgroundThreadEndsTheProcessAndTheNextStartShowsIt)
{
    inChild([] {
        EXPECT_EXIT(
            {
                CrashHandler::attach(AppName);
                std::thread([] { throw Core::Error(QStringLiteral("The worker broke with secret=abc here.")); }).join();
            },
            testing::KilledBySignal(SIGABRT), "The worker broke");
    });

    ASSERT_EQ(crashFiles().size(), 1);
    const QString crashFile = QDir(logs()).filePath(crashFiles().first());
    const QString report = readText(crashFile);
    EXPECT_TRUE(report.contains(QStringLiteral("Where: a background thread; the app had to close\r\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("Tarnwick.Core.Error: The worker broke with secret=*** here.\r\n")));
    EXPECT_EQ(readText(note()), crashFile);

    QPointer<QQuickWindow> main = Tarnwick::Test::makeWindow(engine,
        "import QtQuick\nWindow { width: 900; height: 700; visible: false; title: \"Main\" }");
    ASSERT_TRUE(main);
    CrashHandler::setMainWindow(main);
    CrashHandler::attach(AppName);
    QCoreApplication::processEvents();
    EXPECT_FALSE(findWindow(AppName)); // waits for the main window to open
    main->show();
    QQuickWindow *crash = shownCrashWindow();
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->transientParent(), main.data());
    EXPECT_EQ(text(crash, "HeadingText"), QStringLiteral("Tarnwick Shell closed unexpectedly last time"));
    EXPECT_EQ(text(crash, "NoteText"),
        QStringLiteral("Here is what happened. To help us fix it, copy the details and send them to "
                       "support@tarnwick.dev."));
    EXPECT_EQ(shownText(crash, "DetailsBox"), report);
    EXPECT_FALSE(QFile::exists(note()));
    crash->close();
    ASSERT_TRUE(pumpUntil([] { return !findWindow(AppName); }));
    delete main.data();
}

// The crash file masks the failure's secrets; what the process prints on its way out must not hold them either.
TEST_F(CrashHandlerTest, AFailureThatEndsTheProcessPrintsNoSecret)
{
    inChild([] {
        EXPECT_EXIT(
            {
                CrashHandler::attach(AppName);
                std::thread([] {
                    throw Core::Error(QStringLiteral("Refused Authorization: Bearer tok3nV4lue with password=hunter2 now."));
                }).join();
            },
            testing::KilledBySignal(SIGABRT),
            testing::AllOf(testing::HasSubstr("Refused Authorization: *** with password=*** now."),
                testing::Not(testing::HasSubstr("tok3nV4lue")), testing::Not(testing::HasSubstr("hunter2"))));
    });
    ASSERT_EQ(crashFiles().size(), 1);
    EXPECT_TRUE(readText(QDir(logs()).filePath(crashFiles().first())).contains(QStringLiteral("password=*** now.")));
}

// Without a window to own the crash window the failure ends the process, and is saved twice on its way out.
TEST_F(CrashHandlerTest, AFailureOnTheScreensThreadWithoutAWindowEndsTheProcess)
{
    inChild([] {
        EXPECT_EXIT(
            {
                CrashHandler::attach(AppName);
                Core::reportUiFailure(
                    std::make_exception_ptr(Core::Error(QStringLiteral("No window."))), QStringLiteral("test"));
            },
            testing::KilledBySignal(SIGABRT), "No window");
    });
    ASSERT_EQ(crashFiles().size(), 2);
    EXPECT_EQ(readText(note()), QDir(logs()).filePath(crashFiles().last()));
    EXPECT_TRUE(readText(note()).endsWith(QStringLiteral("-2.log")));
}

