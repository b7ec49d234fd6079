#include "desktop-ui/crash/CrashHandler.h"

#include "desktop-ui/crash/CrashReport.h"
#include "desktop-ui/crash/CrashWindowViewModel.h"
#include "desktop-ui/mvvm/DialogService.h"
#include "desktop-ui/settings/StoreFile.h"

#include <core/async/Async.h>
#include <core/async/Completion.h>
#include <core/diagnostics/DiagnosticLog.h>
#include <core/storage/TarnwickPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QWindow>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick::Desktop {

using Core::Diagnostics::DiagnosticLog;

namespace {

// Read on any thread (a crash may happen anywhere), written by attach.
std::atomic<std::shared_ptr<const QString>> attachedName;
std::terminate_handler previousTerminate = nullptr;
std::atomic<bool> terminating {false};
thread_local bool inTerminate = false;

// UI thread only.
QPointer<QWindow> mainWindow;
bool windowShowing = false;
QPointer<QQmlEngine> ownEngine;

QString nameOrDefault()
{
    const auto name = attachedName.load();
    return name ? *name : QCoreApplication::applicationName();
}

[[noreturn]] void onTerminate() noexcept
{
    if (!inTerminate) {
        inTerminate = true;
        // A second thread ending the process waits: the first is writing its report and ends the process after.
        if (terminating.exchange(true)) {
            for (;;)
                ::pause();
        }
        CrashHandler::onUnhandled(std::current_exception());
    }
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

// The failure goes on as it would have without a handler: out of the program, which ends.
[[noreturn]] void endProcess(std::exception_ptr failure) noexcept
{
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        std::terminate();
    }
}

void writeNote(const QString &note, const QString &crashFile)
{
    try {
        StoreFile::write(note, crashFile);
    } catch (const FileError &) {
        // The crash file is written; only the next start's look at it is lost.
    }
}

// The note names a file that is then shown, copied and mailed: only a crash file of this program that sits
// directly in the logs folder will do, never a link or anything elsewhere.
std::optional<QString> readCrashFile(const QString &logsFolder, const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = QStringLiteral("crash-") + DiagnosticLog::appName() + QLatin1Char('-');
    if (!info.isAbsolute() || info.isSymLink() || !info.fileName().startsWith(prefix)
        || !info.fileName().endsWith(QStringLiteral(".log")))
        return std::nullopt;
    const QString folder = QFileInfo(logsFolder).canonicalFilePath();
    const QString file = info.canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || QFileInfo(file).absolutePath() != folder)
        return std::nullopt;

    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat status { };
    QFile reader;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || !reader.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray bytes = reader.readAll();
    if (reader.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

QQmlEngine &engineFor(QWindow *owner)
{
    if (QQmlEngine *engine = owner ? qmlEngine(owner) : nullptr)
        return *engine;
    if (!ownEngine) {
        ownEngine = new QQmlEngine(QCoreApplication::instance());
        DialogService::prepareEngine(*ownEngine);
    }
    return *ownEngine;
}

} // namespace

void CrashHandler::attach(const QString &applicationName)
{
    attachedName.store(std::make_shared<const QString>(applicationName));
    if (std::get_terminate() != &onTerminate)
        previousTerminate = std::set_terminate(&onTerminate);
    Core::setUnobservedTaskHandler([](std::exception_ptr failure, const QString &) { onUnobserved(failure); });
    Core::setUiFailureHandler(&CrashHandler::onScreenError);
    // Runs after the composition root has made the main window.
    Core::ThreadPost::ui().post(&CrashHandler::showLastCrashWhenOpen);
}

void CrashHandler::setMainWindow(QWindow *window)
{
    mainWindow = window;
}

QString CrashHandler::save(const QString &applicationName, std::exception_ptr failure, bool survived,
    const std::optional<QString> &folder) noexcept
{
    QString report;
    try {
        report = CrashReport::build(applicationName, failure, QDateTime::currentDateTime(), survived);
        const auto path = DiagnosticLog::saveCrash(report, folder);
        if (!survived && path)
            writeNote(lastCrashFile(folder), *path);
    } catch (...) {
        // Saving never fails the code that failed.
    }
    return report;
}

QString CrashHandler::lastCrashFile(const std::optional<QString> &folder)
{
    const QString dir = folder ? *folder : QDir(Core::TarnwickPaths::appDataFolder()).filePath(QStringLiteral("logs"));
    return QDir(dir).filePath(QStringLiteral("last-crash-") + DiagnosticLog::appName() + QStringLiteral(".txt"));
}

std::optional<QString> CrashHandler::takeLastCrash(const std::optional<QString> &folder)
{
    const QString note = lastCrashFile(folder);
    QFile file(note);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString path = QString::fromUtf8(file.readAll()).trimmed();
    file.close();
    if (!QFile::remove(note))
        return std::nullopt;
    return readCrashFile(QFileInfo(note).absolutePath(), path);
}

QWindow *CrashHandler::owner()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    return mainWindow;
}

QCoro::Task<void> CrashHandler::showAsync(QWindow *ownerArgument, QString report, bool fromLastTime)
{
    if (windowShowing)
        co_return;
    windowShowing = true;
    QPointer<QWindow> owner(ownerArgument);
    std::exception_ptr failure;
    try {
        auto model = std::make_unique<CrashWindowViewModel>(nameOrDefault(), report, fromLastTime);
        QWindow *window = DialogService::createWindow(engineFor(owner), QStringLiteral("Views/CrashWindow.qml"),
            {{QStringLiteral("viewModel"), QVariant::fromValue(model.get())},
                {QStringLiteral("owner"), QVariant::fromValue(owner.data())}});
        model.release()->setParent(window);
        Core::Completion<void> closed;
        // The flag goes with the window, not later when this resumes, so a failure right after the close gets a
        // window of its own.
        auto finish = [closed]() mutable {
            if (closed.trySetResult())
                windowShowing = false;
        };
        QObject::connect(window, &QWindow::visibleChanged, window, [window, finish](bool visible) mutable {
            if (visible)
                return;
            finish();
            window->deleteLater();
        });
        QObject::connect(window, &QObject::destroyed, finish);
        window->show();
        window->requestActivate();
        co_await closed;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        windowShowing = false;
        DiagnosticLog::error(QStringLiteral("Crash"), QStringLiteral("Showing the crash window"), failure);
    }
}

void CrashHandler::showLastCrash(QWindow *owner)
{
    if (const auto text = takeLastCrash())
        Core::startDetached(showAsync(owner, *text, true), QStringLiteral("Crash window"));
}

void CrashHandler::onScreenError(std::exception_ptr failure)
{
    QWindow *window = owner();
    const QString report = save(nameOrDefault(), failure, window != nullptr);
    if (!window)
        endProcess(failure);
    Core::startDetached(showAsync(window, report, false), QStringLiteral("Crash window"));
}

void CrashHandler::onUnhandled(std::exception_ptr failure) noexcept
{
    const auto name = attachedName.load();
    if (!name || !failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &) {
        save(*name, failure, false);
    } catch (...) {
        // Not a failure: something else was thrown.
    }
}

void CrashHandler::onUnobserved(std::exception_ptr failure) noexcept
{
    DiagnosticLog::error(QStringLiteral("Task"), QStringLiteral("A background task"), failure);
}

void CrashHandler::showLastCrashWhenOpen()
{
    QWindow *main = mainWindow;
    if (!main)
        return;
    if (main->isVisible()) {
        showLastCrash(main);
        return;
    }
    auto opened = std::make_shared<QMetaObject::Connection>();
    *opened = QObject::connect(main, &QWindow::visibleChanged, main, [main, opened](bool visible) {
        if (!visible)
            return;
        QObject::disconnect(*opened);
        showLastCrash(main);
    });
}

} // namespace Tarnwick::Desktop
