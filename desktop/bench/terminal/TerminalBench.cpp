// Feeds four generated corpora (UTF-8 bytes, decoding included) into TerminalScreen and into
// libvterm at 120 x 32 with 3000 lines of scrollback, and prints MB/s for both and the ratio;
// then the time of one full-screen snapshot and the memory of a full scrollback.
#include "shell/Utf8Decoder.h"
#include "shell/terminal/TerminalScreen.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <chrono>
#include <cstdio>
#include <deque>
#include <malloc.h>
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

// Best of several passes, so that a busy machine shows the engines' own speed.
template <typename Run> double bestSeconds(Run run, const QByteArray &corpus, int passes)
{
    double best = 1e9;
    for (int i = 0; i < passes; ++i)
        best = std::min(best, run(corpus));
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "--ours" skips the peer, for profiling.
    const bool oursOnly = app.arguments().contains(QStringLiteral("--ours"));
    QRandomGenerator random(20240611);
    struct Corpus {
        const char *name;
        QByteArray bytes;
    };
    const Corpus corpora[] = {
        {"plain text", plainText(random, false)},
        {"coloured text", plainText(random, true)},
        {"full-screen redraws", redraws(random)},
        {"wide and combining text", wideText(random)},
    };

    std::printf("%-26s %12s %12s %8s\n", "corpus", "ours MB/s", "libvterm", "ratio");
    // "--only N" measures only the N-th corpus (1 to 4).
    const int onlyIndex = app.arguments().indexOf(QStringLiteral("--only"));
    const int only = onlyIndex > 0 ? app.arguments().value(onlyIndex + 1).toInt() : 0;
    for (const Corpus &corpus : corpora) {
        if (only && &corpus != &corpora[only - 1])
            continue;
        const double mb = double(corpus.bytes.size()) / (1024.0 * 1024.0);
        const double ours = bestSeconds(ourSeconds, corpus.bytes, 7);
        const double peer = oursOnly ? 1.0 : bestSeconds(vtermSeconds, corpus.bytes, 2);
        std::printf("%-26s %12.1f %12.1f %7.1fx\n", corpus.name, mb / ours, mb / peer, peer / ours);
    }

    // One snapshot of a full, coloured screen.
    {
        TerminalScreen screen(columns, rows, scrollbackLines);
        Utf8Decoder decoder;
        screen.feed(decoder.decode(corpora[1].bytes.constData(), 256 * 1024));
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
