#pragma once

#include "shell/terminal/TerminalScreen.h"

#include <QString>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>

// Failures show screens as text rather than as arrays of units.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << text.toStdString();
}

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

// A case of a table: what is fed, and what the first row then reads.
struct RowCase {
    const char *name;
    QString input;
    QString expected;
};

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

// The same as comparing dump() of both, at a fraction of the cost for large screens.
inline ::testing::AssertionResult sameScreen(const TerminalScreen &a, const TerminalScreen &b)
{
    const TerminalSnapshot x = a.snapshot();
    const TerminalSnapshot y = b.snapshot();
    if (x.rows() != y.rows() || x.columns() != y.columns() || x.cursorRow() != y.cursorRow()
        || x.cursorColumn() != y.cursorColumn() || x.cursorVisible() != y.cursorVisible()
        || x.alternateScreen() != y.alternateScreen() || x.scrollbackCount() != y.scrollbackCount())
        return ::testing::AssertionFailure() << "cursor, size or scrollback differ";
    for (int r = 0; r < x.rows(); ++r) {
        const TerminalLineView p = x.line(r);
        const TerminalLineView q = y.line(r);
        if (p.wrapped() != q.wrapped() || !std::equal(p.cells().begin(), p.cells().end(), q.cells().begin(), q.cells().end()))
            return ::testing::AssertionFailure() << "row " << r << " differs";
        for (int c = 0; c < p.columnCount(); ++c) {
            if (p.cells()[std::size_t(c)].hasMarks() && p.cellText(c) != q.cellText(c))
                return ::testing::AssertionFailure() << "marks at " << r << "," << c << " differ";
        }
    }
    if (screenText(a) != screenText(b))
        return ::testing::AssertionFailure() << "text differs";
    return ::testing::AssertionSuccess();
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
