#include "desktop-ui/crash/CrashHandler.h"

#include "desktop-ui/crash/CrashReport.h"
#include "desktop-ui/crash/CrashWindowViewModel.h"
#include "desktop-ui/mvvm/DialogService.h"
#include "desktop-ui/settings/StoreFile.h"

#include <core/async/Async.h>
#include <core/async/Completion.h>
#include <core/diagnostics/DiagnosticLog.h>
#include <core/storage/FileReader.h>
#include <core/storage/TarnwickPaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QStringDecoder>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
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

// The report of a failure that ends the process, once saved; nothing for what is not a failure.
std::optional<QString> saveEnding(std::exception_ptr failure) noexcept
{
    const auto name = attachedName.load();
    if (!name || !failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &) {
        return CrashHandler::save(*name, failure, false);
    } catch (...) {
        // Not a failure: something else was thrown.
    }
    return std::nullopt;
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
        if (const auto report = saveEnding(std::current_exception())) {
            // The default handler would print the failure's own text, secrets and all: the masked report instead.
            const QByteArray text = report->toUtf8().replace("\r\n", "\n");
            for (qsizetype done = 0; done < text.size();) {
                const ssize_t n = ::write(STDERR_FILENO, text.constData() + done, size_t(text.size() - done));
                if (n <= 0 && errno != EINTR)
                    break;
                done += std::max<ssize_t>(n, 0);
            }
            std::abort();
        }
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

    try {
        const std::optional<QByteArray> bytes = Core::FileReader::readStart(
            file, CrashHandler::MaxShownBytes, Core::FileReader::Links::Refuse);
        if (!bytes)
            return std::nullopt;
        // Stateful, so a character cut at the limit is left out rather than shown as a replacement mark.
        QStringDecoder decoder(QStringDecoder::Utf8);
        return QString(decoder.decode(*bytes));
    } catch (const Core::FileReadError &) {
        return std::nullopt;
    }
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
    std::optional<QByteArray> bytes;
    try {
        bytes = Core::FileReader::read(note, MaxNoteBytes);
    } catch (const Core::FileReadError &) {
        // Not a note this program wrote; it goes all the same.
    }
    if (!bytes && !QFileInfo(note).exists())
        return std::nullopt;
    if (!QFile::remove(note) || !bytes)
        return std::nullopt;
    return readCrashFile(QFileInfo(note).absolutePath(), QString::fromUtf8(*bytes).trimmed());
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
    saveEnding(failure);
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
