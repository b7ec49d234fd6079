#include "core/diagnostics/DiagnosticLog.h"

#include "core/Error.h"
#include "core/diagnostics/SecretScrubber.h"
#include "core/storage/TarnwickPaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QVersionNumber>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Tarnwick::Core::Diagnostics {

namespace {

struct State {
    std::mutex lock;
    int fd = -1; // guarded by lock
    // What is read without the lock is atomic: the cheap "is it on" test and the path a crash report shows.
    std::atomic<bool> open {false};
    std::atomic<std::shared_ptr<const QString>> path;
    std::atomic<int> crashCounter {0};
};

QString defaultFolder()
{
    return TarnwickPaths::appDataFolder() + QStringLiteral("/logs");
}

QString entryName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("tarnwick") : name;
}

QString pid()
{
    return QString::number(QCoreApplication::applicationPid());
}

QString fileStamp(const QDateTime &local)
{
    return QLocale::c().toString(local, QStringLiteral("yyyyMMdd-HHmmss-zzz"));
}

QString utcOffset(const QDateTime &local)
{
    const int minutes = local.offsetFromUtc() / 60;
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QString architectureName()
{
    const QString arch = QSysInfo::currentCpuArchitecture();
    static const std::pair<const char *, const char *> names[] = {
        {"x86_64", "X64"},
        {"i386", "X86"},
        {"arm64", "Arm64"},
        {"arm", "Arm"},
        {"riscv64", "RiscV64"},
        {"s390x", "S390x"},
        {"power64", "Ppc64le"},
        {"loongarch64", "LoongArch64"},
        {"wasm", "Wasm"},
    };
    for (const auto &[qt, name] : names)
        if (arch == QLatin1String(qt))
            return QString::fromLatin1(name);
    return arch;
}

QString operatingSystem()
{
    QString kernel = QSysInfo::kernelType();
    if (!kernel.isEmpty())
        kernel[0] = kernel[0].toUpper();
    return QSysInfo::prettyProductName() + QStringLiteral(", ") + kernel + QLatin1Char(' ') + QSysInfo::kernelVersion();
}

// Creates the folder and any missing parents; folders made here are private to the user.
bool makeFolders(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(path);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        struct stat info { };
        if (errno != EEXIST || ::stat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool writeLine(int fd, const QString &line)
{
    return writeAll(fd, (line + QStringLiteral("\r\n")).toUtf8());
}

// Callers hold the lock. The log is off from the moment the state lets go of the file.
void closeLocked(State &state)
{
    state.open.store(false, std::memory_order_release);
    state.path.store(nullptr);
    const int fd = std::exchange(state.fd, -1);
    if (fd >= 0)
        ::close(fd);
}

std::optional<QString> openLocked(State &state, const std::optional<QString> &folder)
{
    if (state.fd >= 0) {
        const auto path = state.path.load();
        return path ? std::optional<QString>(*path) : std::nullopt;
    }
    const QString dir = folder ? *folder : defaultFolder();
    if (dir.isEmpty() || !makeFolders(dir)) {
        closeLocked(state);
        return std::nullopt;
    }
    DiagnosticLog::prune(dir, DiagnosticLog::appName() + QLatin1Char('-'), 9);

    // The name carries the time to the millisecond, so a log turned off and on again within one millisecond
    // would reopen its old file; the next free millisecond keeps every file new.
    const QString prefix = DiagnosticLog::appName() + QLatin1Char('-');
    const QString suffix = QLatin1Char('-') + pid() + QStringLiteral(".log");
    QDateTime stamp = QDateTime::currentDateTime();
    QString path;
    int fd = -1;
    for (int attempt = 0; attempt < 1000 && fd < 0; ++attempt) {
        path = QDir(dir).absoluteFilePath(prefix + fileStamp(stamp) + suffix);
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
        stamp = stamp.addMSecs(1);
    }
    if (fd < 0) {
        closeLocked(state);
        return std::nullopt;
    }
    state.fd = fd;
    state.path.store(std::make_shared<const QString>(path));
    state.open.store(true, std::memory_order_release);
    for (const QString &line : DiagnosticLog::header()) {
        if (!writeLine(fd, line)) {
            closeLocked(state);
            return std::nullopt;
        }
    }
    return path;
}

std::optional<QString> environmentValue()
{
    if (!qEnvironmentVariableIsSet("TARNWICK_DIAGNOSTICS"))
        return std::nullopt;
    return qEnvironmentVariable("TARNWICK_DIAGNOSTICS");
}

State &state()
{
    // Never destroyed: the file stays open to the end of the process, and late writers find a valid state.
    static State *const instance = [] {
        auto *created = new State;
        if (DiagnosticLog::isAskedFor(environmentValue())) {
            const std::lock_guard guard(created->lock);
            openLocked(*created, std::nullopt);
        }
        return created;
    }();
    return *instance;
}

// Without waiting, an entry is dropped while another writer holds the lock: a crash must not hang on a log
// that failed or stalled mid-write.
void writeEntry(const QString &area, const QString &text, bool wait) noexcept
{
    try {
        State &s = state();
        if (!s.open.load(std::memory_order_acquire))
            return;
        // Formatted and scrubbed outside the lock, so only the write itself is serialised.
        const QString time
            = QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const QByteArray entry = (time + QStringLiteral("Z [") + area + QStringLiteral("] ")
            + SecretScrubber::scrub(text) + QStringLiteral("\r\n"))
                                     .toUtf8();
        std::unique_lock guard(s.lock, std::defer_lock);
        if (wait)
            guard.lock();
        else if (!guard.try_lock())
            return;
        if (s.fd < 0)
            return;
        if (!writeAll(s.fd, entry))
            closeLocked(s);
    } catch (...) {
        // The log never fails the code it watches.
    }
}

} // namespace

bool DiagnosticLog::isOn()
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    return s.fd >= 0;
}

std::optional<QString> DiagnosticLog::currentFile()
{
    const auto path = state().path.load();
    return path ? std::optional<QString>(*path) : std::nullopt;
}

std::optional<QString> DiagnosticLog::turnOn(const std::optional<QString> &folder)
{
    State &s = state();
    const std::lock_guard guard(s.lock);
    return openLocked(s, folder);
}

void DiagnosticLog::turnOff()
{
    write(QStringLiteral("Log"), QStringLiteral("Diagnostics turned off."));
    State &s = state();
    const std::lock_guard guard(s.lock);
    closeLocked(s);
}

void DiagnosticLog::write(const QString &area, const QString &text) noexcept
{
    writeEntry(area, text, true);
}

void DiagnosticLog::error(const QString &area, const QString &text, std::exception_ptr exception) noexcept
{
    try {
        if (!state().open.load(std::memory_order_acquire))
            return;
        write(area, text + QStringLiteral(" failed: ") + describe(exception));
    } catch (...) {
    }
}

QString DiagnosticLog::describe(std::exception_ptr exception)
{
    if (!exception)
        return QString();
    // C++ exceptions carry no stack trace, so the text ends with the innermost message.
    QString text = exceptionTypeName(exception) + QStringLiteral(": ") + exceptionMessage(exception);
    for (auto inner = exceptionInner(exception); inner; inner = exceptionInner(inner))
        text += QStringLiteral("\r\n  Inner: ") + exceptionTypeName(inner) + QStringLiteral(": ")
            + exceptionMessage(inner);
    return SecretScrubber::scrub(text);
}

std::optional<QString> DiagnosticLog::saveCrash(const QString &text, const std::optional<QString> &folder)
{
    const QString scrubbed = SecretScrubber::scrub(text);
    writeEntry(QStringLiteral("Crash"), scrubbed, false);

    const QString dir = folder ? *folder : defaultFolder();
    if (dir.isEmpty() || !makeFolders(dir))
        return std::nullopt;
    prune(dir, QStringLiteral("crash-") + appName() + QLatin1Char('-'), 9);

    const int number = state().crashCounter.fetch_add(1) + 1;
    const QString path = QDir(dir).absoluteFilePath(QStringLiteral("crash-") + appName() + QLatin1Char('-')
        + fileStamp(QDateTime::currentDateTime()) + QLatin1Char('-') + pid() + QLatin1Char('-')
        + QString::number(number) + QStringLiteral(".log"));
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    const bool written = writeAll(fd, scrubbed.toUtf8());
    if (::close(fd) != 0 || !written) {
        // Half a report would mislead whoever reads it.
        ::unlink(native.constData());
        return std::nullopt;
    }
    return path;
}

bool DiagnosticLog::isAskedFor(const std::optional<QString> &value)
{
    if (!value)
        return false;
    const QString trimmed = value->trimmed();
    for (const char *yes : {"1", "true", "yes", "on"})
        if (trimmed.compare(QLatin1String(yes), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString DiagnosticLog::appName()
{
    QString name = entryName();
    for (QChar &c : name)
        if (!c.isLetter() && c.category() != QChar::Number_DecimalDigit && c != QLatin1Char('.'))
            c = QLatin1Char('_');
    return name;
}

void DiagnosticLog::prune(const QString &folder, const QString &prefix, int keep)
{
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::vector<std::pair<qint64, QString>> files;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.size() >= prefix.size() + 4 && name.startsWith(prefix) && name.endsWith(QStringLiteral(".log")))
            files.emplace_back(entry.lastModified().toMSecsSinceEpoch(), entry.absoluteFilePath());
    }
    // Newest first; files of the same time by name, descending.
    std::sort(files.begin(), files.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first > b.first;
        return a.second > b.second;
    });
    for (size_t i = size_t(std::max(keep, 0)); i < files.size(); ++i)
        QFile::remove(files[i].second); // one that cannot go is passed over
}

QStringList DiagnosticLog::header()
{
    return {
        QStringLiteral("Tarnwick diagnostics log for ") + entryName() + QLatin1Char(' ') + version(),
        QStringLiteral("Started ") + localTime(QDateTime::currentDateTime()) + QStringLiteral(", process ") + pid(),
        QStringLiteral("System: ") + systemDescription(),
        QStringLiteral("Passwords, connection strings, tokens and row values are never written here. Times are UTC."),
    };
}

QString DiagnosticLog::version()
{
    const QVersionNumber version = QVersionNumber::fromString(QCoreApplication::applicationVersion());
    if (version.isNull())
        return QStringLiteral("unknown");
    return QStringLiteral("%1.%2.%3").arg(version.majorVersion()).arg(version.minorVersion()).arg(version.microVersion());
}

QString DiagnosticLog::systemDescription()
{
    return operatingSystem() + QStringLiteral(" (") + architectureName() + QStringLiteral("), Qt ")
        + QString::fromLatin1(qVersion());
}

QString DiagnosticLog::localTime(const QDateTime &local)
{
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + utcOffset(local);
}

std::unique_lock<std::mutex> DiagnosticLog::holdLockForTests()
{
    return std::unique_lock(state().lock);
}

} // namespace Tarnwick::Core::Diagnostics
