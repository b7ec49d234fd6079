#include "TerminalLine.h"

#include <algorithm>

namespace Tarnwick::Shell::Terminal {

namespace {

const LineMark *findMark(std::span<const LineMark> marks, int column)
{
    auto it = std::lower_bound(
        marks.begin(), marks.end(), column, [](const LineMark &mark, int c) { return mark.column < c; });
    return it != marks.end() && it->column == column ? &*it : nullptr;
}

} // namespace

QString TerminalLineView::cellText(int column) const
{
    if (column < 0 || column >= columnCount())
        return QString();
    const TerminalCell &cell = cells_[std::size_t(column)];
    if (cell.isBlank())
        return QString();
    QString text = cell.baseText();
    if (cell.hasMarks()) {
        if (const LineMark *mark = findMark(marks_, column))
            text += mark->text;
    }
    return text;
}

QString TerminalLineView::text(int start, int end) const
{
    QString text;
    const int from = std::max(start, 0);
    const int to = std::min(end, columnCount());
    if (from >= to)
        return text;
    text.reserve(to - from);
    for (int c = from; c < to; ++c) {
        const TerminalCell &cell = cells_[std::size_t(c)];
        if (cell.width() == 0)
            continue;
        const char32_t cp = cell.codePoint();
        if (cp == 0) {
            text += QLatin1Char(' ');
        } else if (cp < 0x10000) {
            text += QChar(char16_t(cp));
        } else {
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
        }
        if (cell.hasMarks()) {
            if (const LineMark *mark = findMark(marks_, c))
                text += mark->text;
        }
    }
    return text;
}

TerminalLine::TerminalLine(int columns, const CellStyle &style)
    : cells_(std::size_t(std::max(columns, 0)), TerminalCell::blank(style))
{
}

void TerminalLine::resize(int columns)
{
    columns = std::max(columns, 0);
    if (columnCount() == columns)
        return;
    if (columns < columnCount())
        dropMarks(columns, columnCount());
    cells_.resize(std::size_t(columns), TerminalCell::blank(CellStyle {}));
    if (!cells_.empty() && cells_.back().width() == 2)
        setCell(columns - 1, TerminalCell::blank(cells_.back().style));
}

void TerminalLine::reset(int columns, const CellStyle &style)
{
    cells_.assign(std::size_t(std::max(columns, 0)), TerminalCell::blank(style));
    marks_.clear();
    wrapped_ = false;
}

void TerminalLine::fill(int from, int to, const TerminalCell &cell)
{
    from = std::max(from, 0);
    to = std::min(to, columnCount());
    if (from >= to)
        return;
    if (!marks_.empty())
        dropMarks(from, to);
    std::fill(cells_.begin() + from, cells_.begin() + to, cell);
}

void TerminalLine::writeAscii(int column, const char16_t *text, int count, const CellStyle &style)
{
    if (!marks_.empty())
        dropMarks(column, column + count);
    TerminalCell *cell = cells_.data() + column;
    for (int i = 0; i < count; ++i)
        cell[i] = TerminalCell(text[i], style, 1);
}

void TerminalLine::insertCells(int column, int count, const TerminalCell &blank)
{
    const int columns = columnCount();
    if (column < 0 || column >= columns || count <= 0)
        return;
    count = std::min(count, columns - column);
    if (!marks_.empty()) {
        dropMarks(columns - count, columns);
        shiftMarks(column, count);
    }
    std::move_backward(cells_.begin() + column, cells_.end() - count, cells_.end());
    std::fill(cells_.begin() + column, cells_.begin() + column + count, blank);
}

void TerminalLine::deleteCells(int column, int count, const TerminalCell &blank)
{
    const int columns = columnCount();
    if (column < 0 || column >= columns || count <= 0)
        return;
    count = std::min(count, columns - column);
    if (!marks_.empty()) {
        dropMarks(column, column + count);
        shiftMarks(column + count, -count);
    }
    std::move(cells_.begin() + column + count, cells_.end(), cells_.begin() + column);
    std::fill(cells_.end() - count, cells_.end(), blank);
}

bool TerminalLine::joinMark(int column, char32_t codePoint, int maxUnits)
{
    if (column < 0 || column >= columnCount())
        return false;
    TerminalCell &cell = cells_[std::size_t(column)];
    if (cell.isBlank())
        return false;
    const int baseUnits = cell.codePoint() >= 0x10000 ? 2 : 1;
    auto it = std::lower_bound(
        marks_.begin(), marks_.end(), column, [](const LineMark &mark, int c) { return mark.column < c; });
    const bool found = it != marks_.end() && it->column == column;
    const int units = baseUnits + (found ? int(it->text.size()) : 0);
    if (units > maxUnits)
        return false;
    if (!found)
        it = marks_.insert(it, LineMark {column, QString()});
    it->text += QString::fromUcs4(&codePoint, 1);
    cell.setHasMarks(true);
    return true;
}

void TerminalLine::dropMarks(int from, int to)
{
    auto first = std::lower_bound(
        marks_.begin(), marks_.end(), from, [](const LineMark &mark, int c) { return mark.column < c; });
    auto last = first;
    while (last != marks_.end() && last->column < to) {
        if (last->column < columnCount())
            cells_[std::size_t(last->column)].setHasMarks(false);
        ++last;
    }
    marks_.erase(first, last);
}

void TerminalLine::shiftMarks(int from, int by)
{
    for (LineMark &mark : marks_) {
        if (mark.column >= from)
            mark.column += by;
    }
}

} // namespace Tarnwick::Shell::Terminal
