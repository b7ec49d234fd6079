// Feeds generated streams (UTF-8 bytes, decoding included) into TerminalScreen, into libvterm in
// this process and into xterm.js headless under node, all at 120 x 32 with 3000 lines of
// scrollback, and prints MB/s for each and the ratio to the better peer (the median of the
// turns' own, and that of the bests); then the time of one full-screen snapshot and the memory
// of a full scrollback.
// Options: --ours (skip the peers), --only NAME-PART, --xterm DIR (where @xterm/headless is
// installed; scripts/bench-terminal.sh installs it), --passes N, --save DIR (writes each stream
// there as a file, for profiling one stream alone).
#include "shell/Utf8Decoder.h"
#include "shell/terminal/TerminalScreen.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <malloc.h>
#include <sched.h>
#include <vector>

extern "C" {
#include <vterm.h>
}

using namespace Tarnwick::Shell;
using namespace Tarnwick::Shell::Terminal;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int columns = 120;
constexpr int rows = 32;
constexpr int scrollbackLines = 3000;
constexpr qsizetype corpusBytes = 4 * 1024 * 1024;
constexpr qsizetype chunkBytes = 4096;

const char *const words[]
    = {"the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "build", "target", "make", "install",
        "warning:", "error:", "src/io.c", "42", "linker", "(done)", "--all", "value=7", "[ok]", "#3", "a", "terminal"};

QByteArray plainText(QRandomGenerator &random, bool coloured)
{
    QByteArray out;
    out.reserve(corpusBytes + 1024);
    while (out.size() < corpusBytes) {
        const int length = int(random.bounded(0, 160));
        int written = 0;
        int sinceColour = 0;
        while (written < length) {
            if (coloured && ++sinceColour >= int(random.bounded(2, 5))) {
                sinceColour = 0;
                switch (random.bounded(6)) {
                case 0:
                    out += "\x1b[" + QByteArray::number(30 + random.bounded(8)) + "m";
                    break;
                case 1:
                    out += "\x1b[38;5;" + QByteArray::number(random.bounded(256)) + "m";
                    break;
                case 2:
                    out += "\x1b[38;2;" + QByteArray::number(random.bounded(256)) + ";"
                        + QByteArray::number(random.bounded(256)) + ";" + QByteArray::number(random.bounded(256)) + "m";
                    break;
                case 3:
                    out += "\x1b[1;4;48;5;" + QByteArray::number(random.bounded(256)) + "m";
                    break;
                case 4:
                    out += "\x1b[0m";
                    break;
                default:
                    out += "\x1b[9" + QByteArray::number(random.bounded(8)) + ";4"
                        + QByteArray::number(random.bounded(8)) + "m";
                    break;
                }
            }
            const char *word = words[random.bounded(int(std::size(words)))];
            out += word;
            out += ' ';
            written += int(qstrlen(word)) + 1;
        }
        out += "\r\n";
    }
    return out;
}

QByteArray redraws(QRandomGenerator &random)
{
    QByteArray out;
    out.reserve(corpusBytes + 8192);
    auto line = [&](int width) {
        QByteArray text;
        while (text.size() < width) {
            text += words[random.bounded(int(std::size(words)))];
            text += ' ';
        }
        text.truncate(width);
        return text;
    };
    while (out.size() < corpusBytes) {
        switch (random.bounded(4)) {
        case 0: // full repaint
            out += "\x1b[?25l\x1b[H\x1b[2J";
            for (int r = 1; r <= rows - 1; ++r)
                out += "\x1b[" + QByteArray::number(r) + ";1H" + line(int(random.bounded(20, columns))) + "\x1b[K";
            out += "\x1b[" + QByteArray::number(rows) + ";1H\x1b[7m-- INSERT --\x1b[0m\x1b[K\x1b[?25h";
            break;
        case 1: // scroll the text area down by a few lines
            out += "\x1b[1;" + QByteArray::number(rows - 1) + "r\x1b[" + QByteArray::number(rows - 1) + ";1H";
            for (int i = 0; i < 5; ++i)
                out += "\n" + line(int(random.bounded(10, columns))) + "\x1b[K";
            out += "\x1b[r";
            break;
        case 2: // scroll back up with reverse index and inserted lines
            out += "\x1b[2;" + QByteArray::number(rows - 1) + "r\x1b[2;1H";
            for (int i = 0; i < 3; ++i)
                out += "\x1bM" + line(int(random.bounded(10, columns))) + "\x1b[K";
            out += "\x1b[5;1H\x1b[2L\x1b[3M\x1b[r";
            break;
        default: // edits inside lines
            for (int i = 0; i < 10; ++i)
                out += "\x1b[" + QByteArray::number(random.bounded(1, rows)) + ";"
                    + QByteArray::number(random.bounded(1, columns)) + "H\x1b[1;33m" + line(int(random.bounded(1, 12)))
                    + "\x1b[0m\x1b[4P\x1b[2@\x1b[K";
            break;
        }
    }
    return out;
}

QByteArray wideText(QRandomGenerator &random)
{
    const QString pieces[] = {
        QStringLiteral("漢字"),
        QStringLiteral("日本語の文章"),
        QStringLiteral("한국어"),
        QStringLiteral("中文字符"),
        QStringLiteral("😀"),
        QStringLiteral("🚀🎉"),
        QStringLiteral("café"),
        QStringLiteral("naïve"),
        QStringLiteral("e\u0301t\u0301e\u0301"),
        QStringLiteral("a\u0308o\u0308"),
        QStringLiteral("résumé"),
        QStringLiteral("ｆｕｌｌ"),
        QStringLiteral("plain"),
        QStringLiteral("👍\u200D"),
        QStringLiteral("Ωμέγα"),
    };
    QByteArray out;
    out.reserve(corpusBytes + 1024);
    while (out.size() < corpusBytes) {
        const int count = int(random.bounded(0, 30));
        QString text;
        for (int i = 0; i < count; ++i)
            text += pieces[random.bounded(int(std::size(pieces)))] + QLatin1Char(' ');
        out += text.toUtf8() + "\r\n";
    }
    return out;
}

QByteArray number(int value)
{
    return QByteArray::number(value);
}

QByteArray cup(int row, int column)
{
    return "\x1b[" + number(row) + ";" + number(column) + "H";
}

// CUP to a random cell and one character there.
QByteArray cursorMotion(QRandomGenerator &random)
{
    QByteArray out;
    out.reserve(corpusBytes + 64);
    while (out.size() < corpusBytes)
        out += cup(int(random.bounded(1, rows + 1)), int(random.bounded(1, columns + 1)))
            + char('A' + random.bounded(26));
    return out;
}

// Full screens in which cells change colour: every cell with its own 24-bit colours and a mix of
// bold, italic and underline (dense), or a 256-colour change every few cells (medium) or every
// sixteen or so (light).
enum class Density { Light, Medium, Dense };

QByteArray cellFrame(QRandomGenerator &random, Density density)
{
    QByteArray out = "\x1b[H";
    for (int row = 1; row <= rows; ++row) {
        out += cup(row, 1);
        for (int column = 0; column < columns; ++column) {
            switch (density) {
            case Density::Dense: {
                const char *flags[] = {"0", "1", "3", "4", "1;3", "1;4", "3;4", "1;3;4"};
                out += "\x1b[" + QByteArray(flags[random.bounded(8)]) + ";38;2;" + number(random.bounded(256)) + ";"
                    + number(random.bounded(256)) + ";" + number(random.bounded(256)) + ";48;2;"
                    + number(random.bounded(256)) + ";" + number(random.bounded(256)) + ";"
                    + number(random.bounded(256)) + "m";
                break;
            }
            case Density::Medium:
                if (random.bounded(4) == 0)
                    out += "\x1b[38;5;" + number(random.bounded(256)) + ";48;5;" + number(random.bounded(256)) + "m";
                break;
            case Density::Light:
                if (random.bounded(16) == 0)
                    out += "\x1b[3" + number(random.bounded(8)) + "m";
                break;
            }
            out += char('!' + random.bounded(94));
        }
    }
    return out + "\x1b[0m";
}

QByteArray cells(QRandomGenerator &random, Density density, bool synchronized)
{
    QByteArray out;
    out.reserve(corpusBytes + 256 * 1024);
    while (out.size() < corpusBytes) {
        if (synchronized)
            out += "\x1b[?2026h";
        out += cellFrame(random, density);
        if (synchronized)
            out += "\x1b[?2026l";
    }
    return out;
}

// One short line per line feed, as `yes` gives through a terminal.
QByteArray shortLines()
{
    QByteArray out;
    out.reserve(3 * 1000000);
    for (int i = 0; i < 1000000; ++i)
        out += "y\r\n";
    return out;
}

// Lines scrolled inside a region at the top or the bottom of the screen, large or small.
QByteArray regionScrolling(QRandomGenerator &random, bool top, bool small)
{
    const int height = small ? 4 : rows - 2;
    const int first = top ? 1 : rows - height + 1;
    const int last = first + height - 1;
    QByteArray out = "\x1b[" + number(first) + ";" + number(last) + "r" + cup(last, 1);
    out.reserve(corpusBytes + 1024);
    while (out.size() < corpusBytes) {
        QByteArray line;
        const int length = int(random.bounded(10, columns));
        while (line.size() < length) {
            line += words[random.bounded(int(std::size(words)))];
            line += ' ';
        }
        line.truncate(length);
        out += line + "\r\n";
    }
    return out + "\x1b[r";
}

double ourSeconds(const QByteArray &corpus)
{
    TerminalScreen screen(columns, rows, scrollbackLines);
    Utf8Decoder decoder;
    const auto start = Clock::now();
    for (qsizetype at = 0; at < corpus.size(); at += chunkBytes) {
        const QString text = decoder.decode(corpus.constData() + at, std::min(chunkBytes, corpus.size() - at));
        screen.feed(text);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// libvterm keeps no scrollback itself: it hands each line that leaves the screen to the host,
// which keeps it (here a ring of 3000 copied lines, as a real host would).
struct VtermScrollback {
    std::deque<std::vector<VTermScreenCell>> lines;
};

int pushLine(int cols, const VTermScreenCell *cells, void *user)
{
    auto *scrollback = static_cast<VtermScrollback *>(user);
    if (scrollback->lines.size() >= std::size_t(scrollbackLines)) {
        std::vector<VTermScreenCell> reused = std::move(scrollback->lines.front());
        scrollback->lines.pop_front();
        reused.assign(cells, cells + cols);
        scrollback->lines.push_back(std::move(reused));
    } else {
        scrollback->lines.emplace_back(cells, cells + cols);
    }
    return 1;
}

void discardOutput(const char *, size_t, void *)
{
}

double vtermSeconds(const QByteArray &corpus)
{
    VtermScrollback scrollback;
    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    vterm_output_set_callback(vt, discardOutput, nullptr);
    VTermScreen *screen = vterm_obtain_screen(vt);
    static VTermScreenCallbacks callbacks {};
    callbacks.sb_pushline = pushLine;
    vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    const auto start = Clock::now();
    for (qsizetype at = 0; at < corpus.size(); at += chunkBytes)
        vterm_input_write(vt, corpus.constData() + at, size_t(std::min(chunkBytes, corpus.size() - at)));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    vterm_free(vt);
    return seconds;
}

// xterm.js headless under node, one pass at a time; off when there is nothing to feed it, and
// off with the reason printed when node or the package is missing or node fails.
class XtermPeer {
public:
    XtermPeer(const QString &moduleDir, const std::vector<QByteArray> &corpora)
    {
        if (corpora.empty())
            return;
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty()) {
            std::printf("xterm.js skipped: node is not installed\n");
            return;
        }
        if (!QFile::exists(moduleDir + QStringLiteral("/node_modules/@xterm/headless/package.json"))) {
            std::printf(
                "xterm.js skipped: @xterm/headless is not installed in %s (scripts/bench-terminal.sh installs it)\n",
                qPrintable(moduleDir));
            return;
        }
        QStringList arguments {QStringLiteral(TARNWICK_BENCH_DIR "/xterm-headless.js"), moduleDir};
        for (std::size_t i = 0; i < corpora.size(); ++i) {
            const QString name = folder_.filePath(QStringLiteral("corpus-%1").arg(i));
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly) || file.write(corpora[i]) != corpora[i].size()) {
                std::printf("xterm.js skipped: could not write %s\n", qPrintable(name));
                return;
            }
            arguments << name;
        }
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(node, arguments);
        running_ = process_.waitForStarted(-1);
        if (!running_)
            std::printf("xterm.js skipped: node did not start\n");
    }

    ~XtermPeer()
    {
        if (running_) {
            process_.closeWriteChannel();
            process_.waitForFinished(-1);
        }
    }

    bool running() const { return running_; }

    // Seconds of one pass over the corpus, or 0 once node has failed.
    double seconds(std::size_t corpus)
    {
        if (!running_)
            return 0;
        process_.write(QByteArray::number(qulonglong(corpus)) + '\n');
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(-1)) {
                std::printf("xterm.js skipped: node failed\n");
                running_ = false;
                return 0;
            }
        }
        const double seconds = process_.readLine().trimmed().toDouble();
        return seconds > 0 ? seconds : 0;
    }

private:
    QTemporaryDir folder_;
    QProcess process_;
    bool running_ = false;
};

// The better peer's seconds: the fewer, of those that ran (0 when neither did).
double betterPeer(double vterm, double js)
{
    return js > 0 && (vterm <= 0 || js < vterm) ? js : vterm;
}

// The middle value, or the mean of the two middle ones; 0 for none.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    // All engines on one processor, xterm.js's node too (it inherits the set): on a virtual
    // machine one processor can run at a different speed from another for seconds at a time.
    if (const int cpu = sched_getcpu(); cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&args](const char *name) {
        const int at = args.indexOf(QLatin1String(name));
        return at > 0 ? args.value(at + 1) : QString();
    };
    // "--ours" skips the peers, for profiling.
    const bool oursOnly = args.contains(QStringLiteral("--ours"));
    const QString only = option("--only");
    const int passes = option("--passes").isEmpty() ? 5 : option("--passes").toInt();
    const QString xtermDir = QFileInfo(option("--xterm").isEmpty() ? QStringLiteral(TARNWICK_XTERM_DIR) : option("--xterm"))
                                 .absoluteFilePath();
    // Each stream has its own generator, so that it is the same whatever else runs.
    struct Corpus {
        const char *name;
        std::function<QByteArray(QRandomGenerator &)> make;
        QByteArray bytes;
    };
    std::vector<Corpus> corpora = {
        {"plain text", [](QRandomGenerator &r) { return plainText(r, false); }, {}},
        {"coloured text", [](QRandomGenerator &r) { return plainText(r, true); }, {}},
        {"full-screen redraws", redraws, {}},
        {"wide and combining text", wideText, {}},
        {"cursor motion", cursorMotion, {}},
        {"dense cells", [](QRandomGenerator &r) { return cells(r, Density::Dense, false); }, {}},
        {"medium cells", [](QRandomGenerator &r) { return cells(r, Density::Medium, false); }, {}},
        {"light cells", [](QRandomGenerator &r) { return cells(r, Density::Light, false); }, {}},
        {"synchronized updates", [](QRandomGenerator &r) { return cells(r, Density::Medium, true); }, {}},
        {"short lines", [](QRandomGenerator &) { return shortLines(); }, {}},
        {"scrolling top region", [](QRandomGenerator &r) { return regionScrolling(r, true, false); }, {}},
        {"scrolling top small region", [](QRandomGenerator &r) { return regionScrolling(r, true, true); }, {}},
        {"scrolling bottom region", [](QRandomGenerator &r) { return regionScrolling(r, false, false); }, {}},
        {"scrolling bottom small region", [](QRandomGenerator &r) { return regionScrolling(r, false, true); }, {}},
    };
    for (std::size_t i = 0; i < corpora.size(); ++i) {
        QRandomGenerator random(20240611 + quint32(i));
        if (only.isEmpty() || QString::fromLatin1(corpora[i].name).contains(only))
            corpora[i].bytes = corpora[i].make(random);
    }
    std::erase_if(corpora, [](const Corpus &c) { return c.bytes.isEmpty(); });
    if (const QString folder = option("--save"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const Corpus &corpus : corpora) {
            QFile file(
                QDir(folder).filePath(QString::fromLatin1(corpus.name).replace(QLatin1Char(' '), QLatin1Char('-'))));
            if (!file.open(QIODevice::WriteOnly) || file.write(corpus.bytes) != corpus.bytes.size()) {
                std::printf("could not write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
        return 0;
    }

    std::vector<QByteArray> bytes;
    if (!oursOnly) {
        for (const Corpus &corpus : corpora)
            bytes.push_back(corpus.bytes);
    }
    XtermPeer xterm(xtermDir, bytes);

    std::printf("%-30s %10s %10s %10s %8s %8s\n", "stream (MB/s)", "ours", "libvterm", "xterm.js", "ratio", "of bests");
    for (std::size_t i = 0; i < corpora.size(); ++i) {
        const Corpus &corpus = corpora[i];
        const double mb = double(corpus.bytes.size()) / (1024.0 * 1024.0);
        // Best of several passes, so that a busy machine shows the engines' own speed; the engines
        // take turns, so that all meet the machine in the same state, two passes a turn, so that
        // each has one pass with its caches and branch history its own. The machine can change
        // speed between turns, so the ratio is the median of each turn's own, and the ratio of the
        // bests (which a change can tilt either way) is printed beside it.
        double ours = 1e9;
        double vterm = oursOnly ? 0 : 1e9;
        double js = xterm.running() ? 1e9 : 0;
        std::vector<double> turnRatios;
        auto twoPasses = [](auto run) { return std::min(run(), run()); };
        for (int pass = 0; pass < passes; ++pass) {
            const double oursTurn = twoPasses([&] { return ourSeconds(corpus.bytes); });
            const double vtermTurn = oursOnly ? 0 : twoPasses([&] { return vtermSeconds(corpus.bytes); });
            // 0 when node failed during the turn, as seconds() gives then.
            const double jsTurn = xterm.running() ? twoPasses([&] { return xterm.seconds(i); }) : 0;
            ours = std::min(ours, oursTurn);
            vterm = std::min(vterm, vtermTurn);
            js = std::min(js, jsTurn);
            if (const double peer = betterPeer(vtermTurn, jsTurn); peer > 0)
                turnRatios.push_back(peer / oursTurn);
        }
        if (!xterm.running())
            js = 0;
        auto rate = [mb](double seconds) {
            return seconds > 0 ? QByteArray::number(mb / seconds, 'f', 1) : QByteArray("-");
        };
        // Two decimals: one would print 2.96 as 3.0.
        auto ratio = [](double value) { return value > 0 ? QByteArray::number(value, 'f', 2) + "x" : QByteArray("-"); };
        const double peer = betterPeer(vterm, js);
        std::printf("%-30s %10.1f %10s %10s %8s %8s\n", corpus.name, mb / ours, rate(vterm).constData(),
            rate(js).constData(), ratio(median(turnRatios)).constData(), ratio(peer > 0 ? peer / ours : 0).constData());
    }

    // One snapshot of a full, coloured screen.
    {
        TerminalScreen screen(columns, rows, scrollbackLines);
        Utf8Decoder decoder;
        QRandomGenerator random(1);
        const QByteArray coloured = plainText(random, true);
        screen.feed(decoder.decode(coloured.constData(), 256 * 1024));
        constexpr int count = 20000;
        std::size_t sink = 0;
        for (int i = 0; i < 1000; ++i)
            sink += std::size_t(screen.snapshot().rows());
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            sink += std::size_t(screen.snapshot().line(i % rows).columnCount());
        const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
        std::printf("full-screen snapshot (%dx%d): %.2f us%s\n", columns, rows, micros, sink ? "" : " ");
    }

    // Memory of a screen whose scrollback is full of 120-column lines.
    {
        const std::size_t before = mallinfo2().uordblks;
        auto *screen = new TerminalScreen(columns, rows, scrollbackLines);
        QString line(columns, QLatin1Char('x'));
        line += QStringLiteral("\r\n");
        for (int i = 0; i < scrollbackLines + rows + 10; ++i)
            screen->feed(line);
        const std::size_t after = mallinfo2().uordblks;
        std::printf("screen with %d scrollback lines at %d columns: %.2f MB\n", screen->scrollbackCount(), columns,
            double(after - before) / (1024.0 * 1024.0));
        delete screen;
    }
    return 0;
}
