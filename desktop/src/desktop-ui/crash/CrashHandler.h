#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

class QWindow;

namespace Tarnwick::Desktop {

// Catches every failure nothing else handled. One that ends the process leaves a crash file and a note, so that
// the next start shows it; one on the screen's thread with a window to own a dialog leaves a crash file and shows
// the crash window while the program goes on; a failed background task nobody awaited is only logged.
class CrashHandler {
public:
    CrashHandler() = delete;

    // The most of a crash file the crash window shows; the rest is never read.
    static constexpr qint64 MaxShownBytes = 1024 * 1024;
    // A note holds one path.
    static constexpr qint64 MaxNoteBytes = 64 * 1024;

    // Keeps the name and listens to the three kinds of failure: the end of the process (std::terminate on any
    // thread), a failed detached task, and a failure that reached a UI callback's boundary. Then, once the
    // composition has returned, shows the previous run's crash over the main window.
    static void attach(const QString &applicationName);
    // The window the previous run's crash is shown over, once it is visible.
    static void setMainWindow(QWindow *window);

    // Builds the report, writes the crash file and, when the process is ending, the note naming it.
    // Returns the report. Never throws.
    static QString save(const QString &applicationName, std::exception_ptr failure, bool survived,
        const std::optional<QString> &folder = std::nullopt) noexcept;
    // The note's path in the folder (default: the data folder's "logs").
    static QString lastCrashFile(const std::optional<QString> &folder = std::nullopt);
    // The text of the crash file the note names, once: the note goes. Nothing when there is no note, or when
    // it names anything but a crash file of this program directly in the logs folder.
    static std::optional<QString> takeLastCrash(const std::optional<QString> &folder = std::nullopt);
    // The most recently opened visible window, else the main window; null without a GUI application.
    static QWindow *owner();
    // Shows the crash window over the owner until it closes; nothing while one is already showing.
    static QCoro::Task<void> showAsync(QWindow *owner, QString report, bool fromLastTime);
    static void showLastCrash(QWindow *owner);

    // The handlers, called on the UI thread for a UI failure, on any thread for the others.
    static void onScreenError(std::exception_ptr failure);
    static void onUnhandled(std::exception_ptr failure) noexcept;
    static void onUnobserved(std::exception_ptr failure) noexcept;
    static void showLastCrashWhenOpen();
};

} // namespace Tarnwick::Desktop
