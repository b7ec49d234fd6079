// Prints how fast a large file sent with cat reaches a tab's screen, beside how fast the same
// output can be read from a bare pseudo terminal, measured in the same run.
#include "shell/local/PosixPseudoTerminal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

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
    qint64 last = 0;
    for (;;) {
        auto n = terminal->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        received += n;
        last = timer.nsecsElapsed();
    }
    terminal->waitForExit();
    return last / 1e9;
}

double tabSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    // Until the last output reached the screen: noticing the end of the program is no part of
    // the throughput, and the bare side stops at its last read too.
    std::atomic<qint64> last {0};
    ShellTab tab(
        QStringLiteral("bench"),
        [path, &timer, &last](int columns, int rows, OutputWriter output, StatusWriter,
            std::stop_token) -> QCoro::Task<std::shared_ptr<IShellConnection>> {
            OutputWriter timed = [output, &timer, &last](const QString &text) {
                output(text);
                last = timer.nsecsElapsed();
            };
            co_return LocalShellConnection::start(columns, rows, timed, QStringLiteral("/bin/cat"), QStringList {path});
        },
        120, 32);
    auto opening = tab.openAsync();
    while (tab.state() != ShellTab::Ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double seconds = last / 1e9;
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

    // Alternating runs, compared by their medians. Both sides are bound by how the kernel hands the
    // output over (throughput follows the number of reads, from 15,000 to 45,000 for the same
    // file), and a rare run where that falls out well sets either side's best; the best of each is
    // printed too.
    constexpr int runs = 15;
    qint64 received = 0;
    std::vector<double> bare;
    std::vector<double> tab;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(mb / bareSeconds(path, received));
        tab.push_back(mb / tabSeconds(path));
    }
    std::sort(bare.begin(), bare.end());
    std::sort(tab.begin(), tab.end());
    const auto median = [](const std::vector<double> &v) { return v[v.size() / 2]; };
    std::printf("bare pseudo terminal: %.1f MB, median %.1f MB/s, best %.1f MB/s (%lld bytes read; %d runs)\n", mb,
        median(bare), bare.back(), static_cast<long long>(received), runs);
    std::printf("tab into its screen:  %.1f MB, median %.1f MB/s, best %.1f MB/s (%d runs)\n", mb, median(tab),
        tab.back(), runs);
    std::printf("tab / bare throughput: %.3f of the median, %.3f of the best\n", median(tab) / median(bare),
        tab.back() / bare.back());
    return 0;
}
