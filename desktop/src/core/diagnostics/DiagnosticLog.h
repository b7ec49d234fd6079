#pragma once

#include <QString>
#include <QStringList>
#include <exception>
#include <mutex>
#include <optional>

class QDateTime;

namespace Tarnwick::Core::Diagnostics {

// The one process-wide diagnostics log: off by default, turned on by the settings or by TARNWICK_DIAGNOSTICS, it
// appends time-stamped, scrubbed lines to one file per process. It also writes crash files whether on or off.
// Every member may be called from any thread.
class DiagnosticLog {
public:
    DiagnosticLog() = delete;

    // Whether a log file is open.
    static bool isOn();
    // The open log file's full path; read without the lock, so a crash report can always show it.
    static std::optional<QString> currentFile();

    // Opens a new log file in the folder (default: the data folder's "logs") and returns its path, or the path of
    // the file already open; nullopt when the file cannot be made, and the log stays off.
    static std::optional<QString> turnOn(const std::optional<QString> &folder = std::nullopt);
    // Writes a last line and closes the file.
    static void turnOff();

    // Adds one scrubbed entry; does nothing while the log is off and never fails the caller.
    static void write(const QString &area, const QString &text) noexcept;
    // Adds "<text> failed: <description>"; the exception is only described while the log is on.
    static void error(const QString &area, const QString &text, std::exception_ptr exception) noexcept;
    // The exception's type and message, then each inner exception's on a line of its own, scrubbed.
    static QString describe(std::exception_ptr exception);

    // Writes the scrubbed report to a new crash file in the folder (default: the data folder's "logs") and
    // returns its path; nullopt when it cannot be written. Never waits for the log's lock: when another writer
    // holds it, the report skips the log and still reaches its file.
    static std::optional<QString> saveCrash(const QString &text, const std::optional<QString> &folder = std::nullopt);

    // True for "1", "true", "yes" or "on", trimmed and in any case.
    static bool isAskedFor(const std::optional<QString> &value);
    // The program's name, safe for a file name.
    static QString appName();

    // Deletes all but the newest `keep` files named prefix*.log directly in the folder.
    static void prune(const QString &folder, const QString &prefix, int keep);
    // The four lines every log file starts with.
    static QStringList header();
    // The program's version as major.minor.build, or "unknown".
    static QString version();
    // The operating system, the processor and the runtime, as the header's "System: " line gives them.
    static QString systemDescription();
    // A local time as "yyyy-MM-dd HH:mm:ss" and its offset from UTC ("+01:00").
    static QString localTime(const QDateTime &local);

    // Holds the log's lock until the guard goes, so that tests can show who waits for it.
    static std::unique_lock<std::mutex> holdLockForTests();
};

} // namespace Tarnwick::Core::Diagnostics
