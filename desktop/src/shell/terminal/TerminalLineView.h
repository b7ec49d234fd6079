#pragma once

#include "TerminalCell.h"

#include <QString>
#include <span>

namespace Tarnwick::Shell::Terminal {

// The zero-width marks joined to the character of one cell: units [offset, offset + length) of
// the mark text kept beside the line's cells.
struct LineMark {
    int column = 0;
    int offset = 0;
    int length = 0;

    bool operator==(const LineMark &) const = default;
};

// A read-only look at one row's cells, whether they belong to a screen line or to a snapshot.
class TerminalLineView {
public:
    TerminalLineView() = default;
    TerminalLineView(std::span<const TerminalCell> cells, bool wrapped, std::span<const LineMark> marks = {},
        const char16_t *markText = nullptr)
        : cells_(cells)
        , marks_(marks)
        , markText_(markText)
        , wrapped_(wrapped)
    {
    }

    std::span<const TerminalCell> cells() const { return cells_; }
    int columnCount() const { return int(cells_.size()); }
    bool wrapped() const { return wrapped_; }
    std::span<const LineMark> marks() const { return marks_; }
    QStringView markText(const LineMark &mark) const { return QStringView(markText_ + mark.offset, mark.length); }

    // The cell's text: its character followed by any joined marks; null for a blank cell.
    QString cellText(int column) const;
    // Text of the columns from max(start, 0) up to, not including, min(end, cell count); a blank
    // reads as one space and the right half of a wide character adds nothing.
    QString text(int start, int end) const;

private:
    std::span<const TerminalCell> cells_;
    std::span<const LineMark> marks_;
    const char16_t *markText_ = nullptr;
    bool wrapped_ = false;
};

} // namespace Tarnwick::Shell::Terminal
