#include "core/identity/AzureCliCredential.h"

#include "core/async/AppLifetime.h"
#include "core/async/Async.h"
#include "core/identity/AuthenticationFailedException.h"
#include "core/async/Completion.h"
#include "core/identity/CredentialUnavailableException.h"
#include "core/async/StopBridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

namespace Tarnwick::Core {

namespace {

const QString defaultSuffix = QStringLiteral("/.default");

bool isValidTenantId(const QString &tenant)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.-]*$"));
    return pattern.match(tenant).hasMatch();
}

bool isValidResource(const QString &resource)
{
    // Never starts with '-', so az cannot take it for an option.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.:/-]*$"));
    return pattern.match(resource).hasMatch();
}

// az runs in a process group of its own, so that it goes together with whatever it started.
void killGroup(qint64 pid)
{
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), SIGKILL);
    // Before the child has made its group, only the child itself can be reached.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
}

// The az runs still going. The program may end while one runs (a window closed while a tab
// opens leaves its wait unfinished): each is killed with its children when the application ends,
// or when its wait is destroyed.
class RunningAz {
public:
    explicit RunningAz(QProcess *process)
        : m_process(process)
    {
    }
    RunningAz(const RunningAz &) = delete;
    RunningAz &operator=(const RunningAz &) = delete;
    ~RunningAz()
    {
        forget();
        if (m_process->state() != QProcess::NotRunning)
            killGroup(m_process->processId());
    }

    void started()
    {
        m_pid = m_process->processId();
        if (m_pid <= 0)
            return;
        std::lock_guard lock(mutex());
        if (!std::exchange(endRegistered(), true))
            whenAppEnds(killAll);
        running().insert(m_pid);
    }

    void forget()
    {
        std::lock_guard lock(mutex());
        running().erase(m_pid);
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::set<qint64> &running()
    {
        static std::set<qint64> pids;
        return pids;
    }
    static bool &endRegistered()
    {
        static bool registered = false;
        return registered;
    }
    static void killAll()
    {
        std::set<qint64> pids;
        {
            std::lock_guard lock(mutex());
            pids.swap(running());
            endRegistered() = false;
        }
        for (qint64 pid : pids)
            killGroup(pid);
    }

    QProcess *m_process;
    qint64 m_pid = 0;
};

QString firstErrorLine(const QByteArray &standardError)
{
    const QStringList lines = QString::fromUtf8(standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString line : lines) {
        line = line.trimmed();
        if (line.startsWith(QLatin1String("ERROR:")))
            line = line.mid(6).trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1String("WARNING:")))
            return line;
    }
    return {};
}

} // namespace

AzureCliCredential::AzureCliCredential()
    : AzureCliCredential(Options {})
{
}

AzureCliCredential::AzureCliCredential(Options options)
    : m_options(std::move(options))
{
}

QStringList AzureCliCredential::arguments(const QStringList &scopes, const QString &tenantId)
{
    if (scopes.size() != 1)
        throw std::invalid_argument("The az login takes exactly one scope.");
    QString resource = scopes.front();
    if (resource.endsWith(defaultSuffix))
        resource.chop(defaultSuffix.size());
    if (!isValidResource(resource))
        throw std::invalid_argument("The scope is not a valid resource for az login.");
    QStringList args {QStringLiteral("account"), QStringLiteral("get-access-token"), QStringLiteral("--output"),
        QStringLiteral("json"), QStringLiteral("--resource"), resource};
    if (!tenantId.trimmed().isEmpty()) {
        if (!isValidTenantId(tenantId))
            throw std::invalid_argument("The tenant id is not valid.");
        args << QStringLiteral("--tenant") << tenantId;
    }
    return args;
}

AccessToken AzureCliCredential::parseOutput(const QByteArray &output)
{
    const auto unreadable
        = [] { return AuthenticationFailedException(QStringLiteral("The answer of az login could not be read.")); };
    QJsonParseError parseError {};
    const QJsonDocument document = QJsonDocument::fromJson(output, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw unreadable();
    const QJsonObject object = document.object();
    const QString token = object.value(QLatin1String("accessToken")).toString();
    if (token.isEmpty())
        throw unreadable();

    QDateTime expiresOn;
    const QJsonValue epoch = object.value(QLatin1String("expires_on"));
    if (epoch.isDouble()) {
        expiresOn = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(epoch.toDouble()), Qt::UTC);
    } else if (epoch.isString() && !epoch.toString().isEmpty()) {
        bool ok = false;
        const qint64 seconds = epoch.toString().toLongLong(&ok);
        if (ok)
            expiresOn = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    if (!expiresOn.isValid()) {
        // Older az versions give local time with microseconds: "2024-05-01 14:05:33.123456".
        const QString text = object.value(QLatin1String("expiresOn")).toString().trimmed();
        const qsizetype dot = text.indexOf(QLatin1Char('.'));
        expiresOn = QDateTime::fromString(dot < 0 ? text : text.left(dot), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (expiresOn.isValid() && dot >= 0) {
            const QString fraction = (text.mid(dot + 1) + QStringLiteral("000")).left(3);
            bool ok = false;
            const int ms = fraction.toInt(&ok);
            if (!ok)
                throw unreadable();
            expiresOn = expiresOn.addMSecs(ms);
        }
    }
    if (!expiresOn.isValid())
        throw unreadable();
    return AccessToken {token, expiresOn};
}

QCoro::Task<AccessToken> AzureCliCredential::getTokenAsync(TokenRequestContext context, std::stop_token stop)
{
    throwIfStopped(stop);
    const QStringList args = arguments(context.scopes, context.tenantId.value_or(QString()));

    enum class Ending { Finished, FailedToStart, TimedOut, Canceled };
    Completion<Ending> ended;
    auto process = std::make_unique<QProcess>();
    process->setProgram(m_options.program);
    process->setArguments(args);
    process->setChildProcessModifier([] { ::setsid(); });
    QProcess *p = process.get();
    QObject::connect(p, &QProcess::finished, p,
        [ended](int, QProcess::ExitStatus) mutable { ended.trySetResult(Ending::Finished); });
    QObject::connect(p, &QProcess::errorOccurred, p, [ended](QProcess::ProcessError error) mutable {
        if (error == QProcess::FailedToStart)
            ended.trySetResult(Ending::FailedToStart);
    });

    // After a kill the process's own end is still awaited, so that no zombie is left.
    bool timedOut = false;
    bool canceled = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, p, [&timedOut, p] {
        timedOut = true;
        killGroup(p->processId());
    });
    StopBridge bridge(stop, p, [&canceled, p] {
        canceled = true;
        killGroup(p->processId());
    });

    RunningAz running(p);
    process->start(QIODevice::ReadOnly);
    running.started();
    process->closeWriteChannel();
    timer.start(m_options.processTimeout);
    Ending ending = co_await ended;
    timer.stop();
    running.forget();
    if (ending == Ending::Finished && (timedOut || canceled))
        ending = canceled ? Ending::Canceled : Ending::TimedOut;

    const QByteArray output = p->readAllStandardOutput();
    const QByteArray errors = p->readAllStandardError();
    const int exitCode = p->exitCode();
    const bool crashed = p->exitStatus() == QProcess::CrashExit;

    switch (ending) {
    case Ending::Canceled:
        throw OperationCanceled();
    case Ending::TimedOut:
        throw AuthenticationFailedException(QStringLiteral("The az login did not answer in time."));
    case Ending::FailedToStart:
        throw CredentialUnavailableException(
            QStringLiteral("The az command line is not installed. Install it, or sign in with the browser."));
    case Ending::Finished:
        break;
    }
    if (!crashed && exitCode == 0)
        co_return parseOutput(output);

    const QString detail = firstErrorLine(errors);
    const QString lowered = QString::fromUtf8(errors).toLower();
    if (exitCode == 127 || lowered.contains(QLatin1String("command not found")))
        throw CredentialUnavailableException(
            QStringLiteral("The az command line is not installed. Install it, or sign in with the browser."));
    if (lowered.contains(QLatin1String("az login")) || lowered.contains(QLatin1String("az account set")))
        throw CredentialUnavailableException(
            QStringLiteral("The az command line is not signed in. Run az login, then try again."));
    throw AuthenticationFailedException(detail.isEmpty()
            ? QStringLiteral("The az login could not get a token.")
            : QStringLiteral("The az login could not get a token: %1").arg(detail));
}

} // namespace Tarnwick::Core
