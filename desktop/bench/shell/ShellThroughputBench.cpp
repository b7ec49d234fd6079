// Prints how fast a large file sent with cat reaches a tab's screen, beside how fast the same
// output can be read from a bare pseudo terminal, measured in the same run.
#include "shell/local/PosixPseudoTerminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <cstdio>

#include "shell/local/LocalShellConnection.h"
#include "shell/tab/ShellTab.h"

using namespace Tarnwick::Shell;

namespace {

QString makeFile(QTemporaryFile &file, qint64 bytes)
{
    file.open();
    QByteArray line;
    for (int i = 0; i < 99; ++i)
        line += char('!' + (i % 90));
    line += '\n';
    for (qint64 written = 0; written < bytes; written += line.size())
        file.write(line);
    file.flush();
    return file.fileName();
}

double bareSeconds(const QString &path, qint64 &received)
{
    QElapsedTimer timer;
    timer.start();
    auto terminal = PosixPseudoTerminal::start(QStringLiteral("/bin/cat"), {path}, QDir::tempPath(), 120, 32);
    char buffer[16384];
    received = 0;
    for (;;) {
        auto n = terminal->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        received += n;
    }
    terminal->waitForExit();
    return timer.nsecsElapsed() / 1e9;
}

double tabSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    ShellTab tab(
        QStringLiteral("bench"),
        [path](int columns, int rows, OutputWriter output, StatusWriter,
            std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
            co_return LocalShellConnection::start(
                columns, rows, std::move(output), QStringLiteral("/bin/cat"), QStringList {path});
        },
        120, 32);
    auto opening = tab.openAsync();
    while (tab.state() != ShellTab::Ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double seconds = timer.nsecsElapsed() / 1e9;
    bool disposed = false;
    auto disposing = [](ShellTab *t, bool *done) -> QCoro::Task<void> {
        co_await t->disposeAsync();
        *done = true;
    }(&tab, &disposed);
    while (!disposed)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size = argc > 1 ? QByteArray(argv[1]).toLongLong() * 1024 * 1024 : 32ll * 1024 * 1024;
    QTemporaryFile file;
    const QString path = makeFile(file, size);
    const double mb = double(file.size()) / (1024 * 1024);

    qint64 received = 0;
    const double bare = bareSeconds(path, received);
    std::printf("bare pseudo terminal: %.1f MB in %.3f s, %.1f MB/s (%lld bytes read)\n", mb, bare, mb / bare,
        static_cast<long long>(received));
    const double tab = tabSeconds(path);
    std::printf("tab into its screen:  %.1f MB in %.3f s, %.1f MB/s\n", mb, tab, mb / tab);
    std::printf("tab / bare throughput: %.3f\n", bare / tab);
    return 0;
}
