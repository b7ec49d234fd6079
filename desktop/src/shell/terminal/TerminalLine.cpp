#include "TerminalLine.h"

#include <algorithm>
#include <cstring>

namespace Tarnwick::Shell::Terminal {

namespace {

const LineMark *findMark(std::span<const LineMark> marks, int column)
{
    auto it = std::lower_bound(
        marks.begin(), marks.end(), column, [](const LineMark &mark, int c) { return mark.column < c; });
    return it != marks.end() && it->column == column ? &*it : nullptr;
}

void appendCodePoint(QString &text, char32_t cp)
{
    if (cp < 0x10000) {
        text += QChar(char16_t(cp));
    } else {
        text += QChar(QChar::highSurrogate(cp));
        text += QChar(QChar::lowSurrogate(cp));
    }
}

// Whether zero bytes make this cell. Compared field by field: the two bytes after the style are
// padding and hold whatever was there before, which made lines blank the slow way at random.
bool isZeroBytes(const TerminalCell &cell)
{
    return cell == TerminalCell::blank(CellStyle {});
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
            text += markText(*mark);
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
        if (cp == 0)
            text += QLatin1Char(' ');
        else
            appendCodePoint(text, cp);
        if (cell.hasMarks()) {
            if (const LineMark *mark = findMark(marks_, c))
                text += markText(*mark);
        }
    }
    return text;
}

TerminalLine::TerminalLine(int columns, const CellStyle &style)
    : cells_(std::size_t(std::max(columns, 0)), TerminalCell::blank(style))
    , used_(isZeroBytes(TerminalCell::blank(style)) ? 0 : columnCount())
{
}

TerminalLine::TerminalLine(const TerminalLine &other)
    : cells_(other.cells_)
    , marks_(other.marks_ && !other.marks_->entries.empty() ? std::make_unique<MarkStore>(*other.marks_) : nullptr)
    , wrapped_(other.wrapped_)
    , mayHoldWide_(other.mayHoldWide_)
    , used_(other.used_)
{
}

TerminalLine &TerminalLine::operator=(const TerminalLine &other)
{
    if (this != &other)
        *this = TerminalLine(other);
    return *this;
}

void TerminalLine::resize(int columns)
{
    columns = std::max(columns, 0);
    if (columnCount() == columns)
        return;
    if (columns < columnCount())
        dropMarks(columns, columnCount());
    cells_.resize(std::size_t(columns), TerminalCell::blank(CellStyle {}));
    used_ = std::min(used_, columns);
    if (!cells_.empty() && cells_.back().width() == 2)
        setCell(columns - 1, TerminalCell::blank(cells_.back().style));
}

void TerminalLine::reset(int columns, const CellStyle &style)
{
    const TerminalCell blank = TerminalCell::blank(style);
    const std::size_t count = std::size_t(std::max(columns, 0));
    if (cells_.size() != count)
        cells_.resize(count);
    // Only the cells that were ever written need blanking: a scrolled-off short line costs as
    // little as it holds.
    if (isZeroBytes(blank)) {
        std::memset(
            static_cast<void *>(cells_.data()), 0, std::size_t(std::min(used_, columnCount())) * sizeof(TerminalCell));
        used_ = 0;
    } else {
        std::fill(cells_.begin(), cells_.end(), blank);
        used_ = columnCount();
    }
    if (marks_) {
        marks_->entries.clear();
        marks_->text.clear();
        marks_->live = 0;
    }
    wrapped_ = false;
    mayHoldWide_ = false;
}

void TerminalLine::fill(int from, int to, const TerminalCell &cell)
{
    from = std::max(from, 0);
    to = std::min(to, columnCount());
    if (from >= to)
        return;
    dropMarks(from, to);
    std::fill(cells_.begin() + from, cells_.begin() + to, cell);
    used_ = std::max(used_, to);
    mayHoldWide_ |= cell.width() != 1;
}

void TerminalLine::writeRepeated(int column, const TerminalCell &cell, int count)
{
    const int width = cell.width();
    dropMarks(column, column + count * width);
    used_ = std::max(used_, column + count * width);
    mayHoldWide_ |= width != 1;
    TerminalCell *target = cells_.data() + column;
    if (width == 2) {
        const TerminalCell right(0, cell.style, 0);
        for (int i = 0; i < count; ++i) {
            target[2 * i] = cell;
            target[2 * i + 1] = right;
        }
    } else {
        std::fill(target, target + count, cell);
    }
}

void TerminalLine::insertCells(int column, int count, const TerminalCell &blank)
{
    const int columns = columnCount();
    if (column < 0 || column >= columns || count <= 0)
        return;
    count = std::min(count, columns - column);
    dropMarks(columns - count, columns);
    shiftMarks(column, count);
    std::move_backward(cells_.begin() + column, cells_.end() - count, cells_.end());
    std::fill(cells_.begin() + column, cells_.begin() + column + count, blank);
    used_ = columns;
}

void TerminalLine::deleteCells(int column, int count, const TerminalCell &blank)
{
    const int columns = columnCount();
    if (column < 0 || column >= columns || count <= 0)
        return;
    count = std::min(count, columns - column);
    dropMarks(column, column + count);
    shiftMarks(column + count, -count);
    std::move(cells_.begin() + column + count, cells_.end(), cells_.begin() + column);
    std::fill(cells_.end() - count, cells_.end(), blank);
    used_ = columns;
}

bool TerminalLine::joinMark(int column, char32_t codePoint, int maxUnits)
{
    if (column < 0 || column >= columnCount())
        return false;
    TerminalCell &cell = cells_[std::size_t(column)];
    if (cell.isBlank())
        return false;
    if (!marks_)
        marks_ = std::make_unique<MarkStore>();
    std::vector<LineMark> &entries = marks_->entries;
    std::u16string &text = marks_->text;
    const int baseUnits = cell.codePoint() >= 0x10000 ? 2 : 1;
    // Marks mostly follow the cells they join, left to right: past the last entry, no search.
    auto it = entries.end();
    if (!entries.empty() && entries.back().column >= column)
        it = std::lower_bound(
            entries.begin(), entries.end(), column, [](const LineMark &mark, int c) { return mark.column < c; });
    const bool found = it != entries.end() && it->column == column;
    if (baseUnits + (found ? it->length : 0) > maxUnits)
        return false;
    // A cell's marks must stay together: when they are not at the end of the buffer they move
    // there first; the gap they leave is reclaimed by compaction.
    if (found && it->offset + it->length != int(text.size())) {
        const int offset = int(text.size());
        text.append(text, std::size_t(it->offset), std::size_t(it->length));
        it->offset = offset;
    } else if (!found) {
        it = entries.insert(it, LineMark {column, int(text.size()), 0});
    }
    if (codePoint < 0x10000) {
        text.push_back(char16_t(codePoint));
        it->length += 1;
        marks_->live += 1;
    } else {
        text.push_back(QChar::highSurrogate(codePoint));
        text.push_back(QChar::lowSurrogate(codePoint));
        it->length += 2;
        marks_->live += 2;
    }
    cell.setHasMarks(true);
    compactMarks();
    return true;
}

void TerminalLine::dropMarks(int from, int to)
{
    if (!marks_ || marks_->entries.empty())
        return;
    std::vector<LineMark> &entries = marks_->entries;
    // Text is mostly written past the marks already on the line: then there is nothing to look up.
    if (entries.back().column < from || entries.front().column >= to)
        return;
    auto first = std::lower_bound(
        entries.begin(), entries.end(), from, [](const LineMark &mark, int c) { return mark.column < c; });
    auto last = first;
    while (last != entries.end() && last->column < to) {
        if (last->column < columnCount())
            cells_[std::size_t(last->column)].setHasMarks(false);
        marks_->live -= std::size_t(last->length);
        ++last;
    }
    entries.erase(first, last);
    if (entries.empty())
        marks_->text.clear();
}

void TerminalLine::shiftMarks(int from, int by)
{
    if (!marks_)
        return;
    for (LineMark &mark : marks_->entries) {
        if (mark.column >= from)
            mark.column += by;
    }
}

void TerminalLine::compactMarks()
{
    // Rewriting marks in place leaves gaps; keep the buffer within twice what is live.
    if (marks_->text.size() <= 2 * marks_->live + 64)
        return;
    std::u16string packed;
    packed.reserve(marks_->live);
    for (LineMark &mark : marks_->entries) {
        const int offset = int(packed.size());
        packed.append(marks_->text, std::size_t(mark.offset), std::size_t(mark.length));
        mark.offset = offset;
    }
    marks_->text.swap(packed);
}

} // namespace Tarnwick::Shell::Terminal
