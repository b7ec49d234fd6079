// libFuzzer target: random output, resizes, snapshots and text reads through one screen.
#include "shell/Utf8Decoder.h"
#include "shell/terminal/TerminalScreen.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Tarnwick::Shell;
using namespace Tarnwick::Shell::Terminal;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkSnapshot(const TerminalScreen &screen, int offset)
{
    const TerminalSnapshot snapshot = screen.snapshot(offset);
    check(snapshot.rows() == screen.rows() && snapshot.columns() == screen.columns());
    check(snapshot.scrollOffset() >= 0 && snapshot.scrollOffset() <= snapshot.scrollbackCount());
    check(snapshot.cursorColumn() >= 0 && snapshot.cursorColumn() < snapshot.columns());
    for (int i = 0; i < snapshot.lineCount(); ++i) {
        const TerminalLineView line = snapshot.line(i);
        for (int c = 0; c < line.columnCount(); ++c)
            (void)line.cellText(c);
        (void)line.text(0, line.columnCount());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TerminalScreen screen(40, 12, 50);
    Utf8Decoder decoder;
    std::size_t at = 0;
    auto next = [&]() -> int { return at < size ? data[at++] : 0; };
    while (at < size) {
        const int op = next();
        switch (op % 10) {
        case 7: // resize, including sizes that clamp
            screen.resize(next() % 130 - 5, next() % 60 - 5);
            break;
        case 8: // snapshot and text at any offset and range
            checkSnapshot(screen, next() - 100);
            (void)screen.text(next() - 20, next() - 20, next() * 4 - 20, next() * 4 - 20);
            (void)screen.scrollbackCount();
            break;
        case 9: { // raw UTF-16 units, so lone surrogates reach the parser
            const int count = next() % 32;
            QString units;
            for (int i = 0; i < count && at + 1 < size; ++i) {
                units += QChar(char16_t(data[at] | (data[at + 1] << 8)));
                at += 2;
            }
            screen.feed(units);
            break;
        }
        default: { // UTF-8 bytes through the decoder
            const std::size_t count = std::min<std::size_t>(std::size_t(next()) + 1, size - at);
            screen.feed(decoder.decode(reinterpret_cast<const char *>(data + at), qsizetype(count)));
            at += count;
            break;
        }
        }
    }
    checkSnapshot(screen, 0);
    return 0;
}
