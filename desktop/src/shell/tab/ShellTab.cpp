#include "ShellTab.h"

#include "InputQueue.h"
#include "core/async/Async.h"
#include "core/diagnostics/SecretScrubber.h"
#include "shell/ShellLog.h"
#include "shell/terminal/TerminalScreen.h"

#include <QPointer>
#include <atomic>
#include <mutex>

namespace Tarnwick::Shell {

namespace {

const QString esc = QStringLiteral("\x1b");
// Whatever character set and style the shell left behind, the tab's own lines print plainly.
const QString plain = QStringLiteral("\x1b(B\x0f\x1b[0m");

// A message printed into the screen must not drive it: line breaks and tabs become spaces, other
// control characters go.
QString printable(const QString &message)
{
    QString result;
    result.reserve(message.size());
    for (QChar c : message) {
        const char16_t u = c.unicode();
        if (u == u'\r' || u == u'\n' || u == u'\t')
            result += QLatin1Char(' ');
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            continue;
        else
            result += c;
    }
    return result;
}

} // namespace

struct ShellTab::Inner {
    QString title;
    ShellOpener opener;
    std::shared_ptr<Terminal::TerminalScreen> screen;
    std::shared_ptr<InputQueue> queue = std::make_shared<InputQueue>();
    std::stop_source stop;
    QPointer<ShellTab> owner; // read on the UI thread only
    std::shared_ptr<IShellConnection> connection; // UI thread only
    std::atomic<int> state {Opening};
    std::exception_ptr error;

    std::mutex lock;
    bool ended = false;
    bool sizePumpRunning = false;
    std::optional<std::pair<int, int>> pendingSize;
};

ShellTab::ShellTab(QString title, ShellOpener opener, int columns, int rows, QObject *parent)
    : QObject(parent)
    , m_inner(std::make_shared<Inner>())
{
    m_inner->title = std::move(title);
    m_inner->opener = std::move(opener);
    m_inner->screen = std::make_shared<Terminal::TerminalScreen>(columns, rows, 3000);
    m_inner->owner = this;
    // Replies bypass input(): they answer the shell even before the user types, and from the feeding thread.
    m_inner->screen->addReplyHandler([queue = m_inner->queue](const QString &reply) { queue->tryWriteReply(reply); });
}

ShellTab::~ShellTab() = default;

QString ShellTab::title() const
{
    return m_inner->title;
}

std::shared_ptr<Terminal::TerminalScreen> ShellTab::screen() const
{
    return m_inner->screen;
}

int ShellTab::state() const
{
    return m_inner->state.load();
}

std::exception_ptr ShellTab::error() const
{
    return m_inner->error;
}

QCoro::Task<void> ShellTab::openAsync()
{
    auto inner = m_inner;
    auto stop = inner->stop.get_token();
    // The writers hold the screen themselves: the connection may call them after the tab is gone.
    OutputWriter output = [screen = inner->screen](const QString &text) { screen->feed(text); };
    StatusWriter status = [screen = inner->screen](const QString &text) {
        screen->feed(esc + QStringLiteral("[2m") + text + QStringLiteral("...") + esc + QStringLiteral("[0m\r\n"));
    };

    std::shared_ptr<IShellConnection> connection;
    std::exception_ptr failure;
    {
        // The shell starts at the screen's size: a resize made before now is not news to it.
        std::lock_guard lock(inner->lock);
        inner->pendingSize.reset();
    }
    try {
        connection = co_await inner->opener(
            inner->screen->columns(), inner->screen->rows(), std::move(output), std::move(status), stop);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await Core::resumeOnUi();

    if (failure) {
        // Whatever the failure looks like, one caused by closing the tab is not news.
        if (stop.stop_requested())
            co_return;
        end(inner, failure, Core::exceptionMessage(failure));
        co_return;
    }
    if (!connection)
        co_return;
    if (stop.stop_requested()) {
        co_await connection->disposeAsync();
        co_return;
    }
    inner->connection = connection;
    inner->state = Open;
    if (auto *tab = inner->owner.data())
        Q_EMIT tab->stateChanged();
    Core::startDetached(sendKeysAsync(inner, connection), QStringLiteral("Shell tab input"));
    Core::startDetached(sendSizeAsync(inner), QStringLiteral("Shell tab size"));
    Core::startDetached(watchAsync(inner, connection), QStringLiteral("Shell tab end watch"));
}

std::optional<ShellKind> ShellTab::shell() const
{
    return m_inner->connection ? m_inner->connection->shell() : std::nullopt;
}

QCoro::Task<void> ShellTab::sendKeysAsync(std::shared_ptr<Inner> inner, std::shared_ptr<IShellConnection> connection)
{
    auto stop = inner->stop.get_token();
    for (;;) {
        std::exception_ptr failure;
        bool more = true;
        try {
            more = co_await inner->queue->waitToReadAsync(stop);
            if (more)
                co_await connection->sendAsync(inner->queue->takeAll(), stop);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await Core::resumeOnUi();
        if (failure) {
            if (!stop.stop_requested() && !Core::isCanceled(failure))
                end(inner, failure, QStringLiteral("Could not send to the shell: ") + Core::exceptionMessage(failure));
            co_return;
        }
        if (!more)
            co_return;
    }
}

QCoro::Task<void> ShellTab::sendSizeAsync(std::shared_ptr<Inner> inner)
{
    auto connection = inner->connection;
    if (!connection)
        co_return;
    {
        std::lock_guard lock(inner->lock);
        if (inner->sizePumpRunning)
            co_return;
        inner->sizePumpRunning = true;
    }
    auto stop = inner->stop.get_token();
    for (;;) {
        std::pair<int, int> size;
        {
            std::lock_guard lock(inner->lock);
            if (!inner->pendingSize || inner->state.load() != Open) {
                inner->sizePumpRunning = false;
                co_return;
            }
            size = *inner->pendingSize;
            inner->pendingSize.reset();
        }
        std::exception_ptr failure;
        try {
            co_await connection->resizeAsync(size.first, size.second, stop);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await Core::resumeOnUi();
        if (!failure)
            continue;
        if (stop.stop_requested() || Core::isCanceled(failure)) {
            std::lock_guard lock(inner->lock);
            inner->sizePumpRunning = false;
            co_return;
        }
        detail::logShellError(QStringLiteral("Resize the terminal"), failure);
    }
}

QCoro::Task<void> ShellTab::watchAsync(std::shared_ptr<Inner> inner, std::shared_ptr<IShellConnection> connection)
{
    auto stop = inner->stop.get_token();
    auto done = connection->completion();
    std::exception_ptr failure;
    try {
        co_await done;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await Core::resumeOnUi();
    if (stop.stop_requested())
        co_return;
    if (failure)
        end(inner, failure, QStringLiteral("The connection to the shell was lost: ") + Core::exceptionMessage(failure));
    else
        end(inner, nullptr, std::nullopt);
}

void ShellTab::end(const std::shared_ptr<Inner> &inner, std::exception_ptr error, std::optional<QString> message)
{
    {
        std::lock_guard lock(inner->lock);
        if (inner->ended)
            return;
        inner->ended = true;
    }
    inner->queue->complete();
    QString lines;
    if (message)
        lines += plain + QStringLiteral("\r\n") + esc + QStringLiteral("[31m")
            + printable(Core::SecretScrubber::scrub(*message)) + esc + QStringLiteral("[0m\r\n");
    lines += plain + QStringLiteral("\r\n") + esc
        + QStringLiteral("[2mThe shell closed. Press any key to close this tab.") + esc + QStringLiteral("[0m\r\n");
    inner->screen->feed(lines);
    inner->error = error;
    inner->state = Ended;
    if (auto *tab = inner->owner.data())
        Q_EMIT tab->stateChanged();
}

void ShellTab::input(const QString &text)
{
    if (m_inner->state.load() == Ended) {
        Q_EMIT closeRequested();
        return;
    }
    if (!text.isEmpty())
        m_inner->queue->tryWrite(text);
}

void ShellTab::paste(const QString &text)
{
    QString converted = text;
    converted.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    converted.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    converted.remove(QChar(0x1B));
    if (converted.isEmpty())
        return;
    if (m_inner->screen->bracketedPaste())
        converted = esc + QStringLiteral("[200~") + converted + esc + QStringLiteral("[201~");
    input(converted);
}

void ShellTab::resize(int columns, int rows)
{
    auto &screen = *m_inner->screen;
    if (columns == screen.columns() && rows == screen.rows())
        return;
    screen.resize(columns, rows);
    {
        std::lock_guard lock(m_inner->lock);
        m_inner->pendingSize = std::make_pair(screen.columns(), screen.rows());
    }
    Core::startDetached(sendSizeAsync(m_inner), QStringLiteral("Shell tab size"));
}

QCoro::Task<void> ShellTab::disposeAsync()
{
    auto inner = m_inner;
    inner->stop.request_stop();
    inner->queue->complete();
    auto connection = inner->connection;
    std::exception_ptr failure;
    if (connection) {
        try {
            co_await connection->disposeAsync();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    inner->state = Ended;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Tarnwick::Shell
