#pragma once

#include "shell/terminal/TerminalScreen.h"

#include <QString>
#include <climits>
#include <gtest/gtest.h>

namespace Tarnwick::Shell::Terminal::Test {

// The whole of a screen's text, scrollback included.
inline QString screenText(const TerminalScreen &screen)
{
    return screen.text(0, 0, screen.scrollbackCount() + screen.rows() - 1, screen.columns() - 1);
}

inline QString esc(const QString &rest)
{
    return QChar(0x1B) + rest;
}

inline QString csi(const QString &rest)
{
    return QChar(0x1B) + QLatin1Char('[') + rest;
}

// The text of one visible row of the snapshot, untrimmed.
inline QString row(const TerminalScreen &screen, int index)
{
    return screen.snapshot().line(index).text(0, INT_MAX);
}

inline const TerminalCell cellAt(const TerminalScreen &screen, int rowIndex, int column)
{
    return screen.snapshot().line(rowIndex).cells()[std::size_t(column)];
}

// Everything a view can see, including the scrollback, as one string.
inline QString dump(const TerminalScreen &screen)
{
    const TerminalSnapshot snapshot = screen.snapshot();
    QString out = QStringLiteral("cursor %1,%2 visible %3 alt %4 scrollback %5\n")
                      .arg(snapshot.cursorRow())
                      .arg(snapshot.cursorColumn())
                      .arg(snapshot.cursorVisible())
                      .arg(snapshot.alternateScreen())
                      .arg(snapshot.scrollbackCount());
    for (int r = 0; r < snapshot.rows(); ++r) {
        const TerminalLineView line = snapshot.line(r);
        out += line.wrapped() ? QStringLiteral("W ") : QStringLiteral("- ");
        for (int c = 0; c < line.columnCount(); ++c) {
            const TerminalCell &cell = line.cells()[std::size_t(c)];
            out += QStringLiteral("%1/%2/%3/%4/%5 ")
                       .arg(line.cellText(c))
                       .arg(cell.width())
                       .arg(cell.style.foreground.value() | (int(cell.style.foreground.kind()) << 24), 0, 16)
                       .arg(cell.style.background.value() | (int(cell.style.background.kind()) << 24), 0, 16)
                       .arg(int(cell.style.flags));
        }
        out += QLatin1Char('\n');
    }
    out += screen.text(0, 0, INT_MAX, INT_MAX);
    return out;
}

// Every left half of a wide character is followed by its right half and every right half has its
// left half, on every visible row.
inline ::testing::AssertionResult wideCharactersWhole(const TerminalScreen &screen)
{
    const TerminalSnapshot snapshot = screen.snapshot();
    for (int r = 0; r < snapshot.rows(); ++r) {
        const auto cells = snapshot.line(r).cells();
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].width() == 2 && (c + 1 >= cells.size() || cells[c + 1].width() != 0))
                return ::testing::AssertionFailure() << "left half without its right half at " << r << "," << c;
            if (cells[c].width() == 0 && (c == 0 || cells[c - 1].width() != 2))
                return ::testing::AssertionFailure() << "right half without its left half at " << r << "," << c;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace Tarnwick::Shell::Terminal::Test
