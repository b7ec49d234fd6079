#include "TerminalScreen.h"

#include "CharWidth.h"

#include <QVarLengthArray>
#include <algorithm>
#include <climits>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

namespace {

constexpr int maxJoinedUnits = 32;

// DEC special graphics for 0x5F to 0x7E.
constexpr char16_t lineDrawing[] = {
    0x0020,
    0x25C6,
    0x2592,
    0x2409,
    0x240C,
    0x240D,
    0x240A,
    0x00B0,
    0x00B1,
    0x2424,
    0x240B,
    0x2518,
    0x2510,
    0x250C,
    0x2514,
    0x253C,
    0x23BA,
    0x23BB,
    0x2500,
    0x23BC,
    0x23BD,
    0x251C,
    0x2524,
    0x2534,
    0x252C,
    0x2502,
    0x2264,
    0x2265,
    0x03C0,
    0x2260,
    0x00A3,
    0x00B7,
};
static_assert(std::size(lineDrawing) == 0x7E - 0x5F + 1);

} // namespace

QString TerminalScreen::SavedCursor::toString() const
{
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringLiteral("SavedCursor { Row = %1, Column = %2, Style = %3, OriginMode = %4, LineDrawingG0 = %5, "
                          "LineDrawingG1 = %6, PendingWrap = %7 }")
        .arg(row)
        .arg(column)
        .arg(style.toString(), flag(originMode), flag(lineDrawingG0), flag(lineDrawingG1), flag(pendingWrap));
}

void TerminalScreen::Scrollback::exchange(TerminalLine &line)
{
    // A full ring, the usual case, trades its oldest line; filling it is apart, so that this stays small.
    if (count_ == capacity_ && capacity_ != 0) {
        line.swap(slots_[std::size_t(start_)]);
        if (++start_ == capacity_)
            start_ = 0;
        ++dropped_;
        return;
    }
    fill(line);
}

void TerminalScreen::Scrollback::fill(TerminalLine &line)
{
    if (capacity_ == 0) {
        ++dropped_;
        return;
    }
    // Compare and subtract rather than a division per line: start and count stay under the capacity.
    int slot = start_ + count_;
    if (slot >= capacity_)
        slot -= capacity_;
    ++count_;
    if (slot < int(slots_.size())) {
        line.swap(slots_[std::size_t(slot)]);
        return;
    }
    slots_.push_back(std::move(line));
    line = TerminalLine();
}

TerminalLine TerminalScreen::Scrollback::takeLast()
{
    const int slot = (start_ + count_ - 1) % capacity_;
    --count_;
    return std::move(slots_[std::size_t(slot)]);
}

TerminalScreen::TerminalScreen(int columns, int rows, int scrollbackLines)
    : columns_(std::max(columns, 2))
    , rows_(rows <= 0 ? 1 : rows)
    , mainLines_(rows_, columns_)
    , alternateLines_(rows_, columns_)
    , scrollback_(scrollbackLines)
    , bottom_(rows_ - 1)
    , tabStops_(std::size_t(columns_), false)
    , parser_(*this)
    , columnsShared_(columns_)
    , rowsShared_(rows_)
    , changedHandlers_(std::make_shared<HandlerList<ChangedHandler>>())
    , replyHandlers_(std::make_shared<HandlerList<ReplyHandler>>())
{
    resetTabStops(0);
}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::feed(QStringView text)
{
    std::vector<QString> replies;
    {
        std::lock_guard lock(mutex_);
        parser_.feed(text);
        if (!pendingReplies_.empty())
            replies.swap(pendingReplies_);
        pendingReplyUnits_ = 0;
    }
    raise(std::move(replies));
}

void TerminalScreen::raise(std::vector<QString> replies)
{
    std::shared_ptr<const HandlerList<ChangedHandler>> changed;
    std::shared_ptr<const HandlerList<ReplyHandler>> replyHandlers;
    {
        std::lock_guard lock(handlersMutex_);
        changed = changedHandlers_;
        replyHandlers = replyHandlers_;
    }
    for (const QString &text : replies) {
        for (const auto &entry : *replyHandlers)
            entry.second(text);
    }
    for (const auto &entry : *changed)
        entry.second();
}

TerminalScreen::HandlerId TerminalScreen::addChangedHandler(ChangedHandler handler)
{
    std::lock_guard lock(handlersMutex_);
    auto list = std::make_shared<HandlerList<ChangedHandler>>(*changedHandlers_);
    const HandlerId id = nextHandlerId_++;
    list->emplace_back(id, std::move(handler));
    changedHandlers_ = std::move(list);
    return id;
}

void TerminalScreen::removeChangedHandler(HandlerId id)
{
    std::lock_guard lock(handlersMutex_);
    auto list = std::make_shared<HandlerList<ChangedHandler>>(*changedHandlers_);
    std::erase_if(*list, [id](const auto &entry) { return entry.first == id; });
    changedHandlers_ = std::move(list);
}

TerminalScreen::HandlerId TerminalScreen::addReplyHandler(ReplyHandler handler)
{
    std::lock_guard lock(handlersMutex_);
    auto list = std::make_shared<HandlerList<ReplyHandler>>(*replyHandlers_);
    const HandlerId id = nextHandlerId_++;
    list->emplace_back(id, std::move(handler));
    replyHandlers_ = std::move(list);
    return id;
}

void TerminalScreen::removeReplyHandler(HandlerId id)
{
    std::lock_guard lock(handlersMutex_);
    auto list = std::make_shared<HandlerList<ReplyHandler>>(*replyHandlers_);
    std::erase_if(*list, [id](const auto &entry) { return entry.first == id; });
    replyHandlers_ = std::move(list);
}

void TerminalScreen::reply(QString text)
{
    if (pendingReplyUnits_ + text.size() > maxPendingReplyUnits)
        return;
    pendingReplyUnits_ += text.size();
    pendingReplies_.push_back(std::move(text));
}

// ---- printing

char32_t TerminalScreen::mapCharacterSet(char32_t codePoint) const
{
    if (lineDrawingInUse() && codePoint >= 0x5F && codePoint <= 0x7E)
        return lineDrawing[codePoint - 0x5F];
    return codePoint;
}

void TerminalScreen::print(char32_t codePoint)
{
    printRepeated(codePoint, 1);
}

void TerminalScreen::printText(const char16_t *text, qsizetype count)
{
    // No character set maps these: straight to the width and the cells. The row changes only
    // where printRepeated() or joinMark() takes over.
    TerminalLine *line = &cursorLine();
    for (qsizetype i = 0; i < count; ++i) {
        char32_t codePoint = text[i];
        if (QChar::isHighSurrogate(text[i])) {
            codePoint = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int width = CharWidth::of(codePoint);
        if (width == 0) {
            joinMark(codePoint);
            line = &cursorLine();
            continue;
        }
        // The usual case in one step: ordinary cells under the character, room after it, and no
        // wrap or insertion to make; the rest as repeating it once.
        if (!pendingWrap_ && !modes_.insert && cursorColumn_ + width < columns_
            && (!line->mayHoldWide()
                || (line->cell(cursorColumn_).width() == 1 && line->cell(cursorColumn_ + width - 1).width() == 1))) {
            lastPrinted_ = codePoint;
            line->setCell(cursorColumn_, TerminalCell(codePoint, style_, width));
            if (width == 2)
                line->setCell(cursorColumn_ + 1, TerminalCell(0, style_, 0));
            cursorColumn_ += width;
            continue;
        }
        printRepeated(codePoint, 1);
        line = &cursorLine();
    }
}

void TerminalScreen::printAsciiRuns(const char16_t *text, qsizetype count)
{
    if (lineDrawingInUse() || modes_.insert) {
        for (qsizetype i = 0; i < count; ++i)
            print(text[i]);
        return;
    }
    // Same result as printing one by one: only the run's two ends can split a wide character,
    // everything between is overwritten.
    while (count > 0) {
        if (pendingWrap_ && autowrap_)
            wrapToNextRow();
        pendingWrap_ = false;
        const int run = int(std::min<qsizetype>(count, columns_ - cursorColumn_));
        TerminalLine &line = cursorLine();
        clearOtherHalf(line, cursorColumn_);
        clearOtherHalf(line, cursorColumn_ + run - 1);
        line.writeAscii(cursorColumn_, text, run, style_);
        lastPrinted_ = text[run - 1];
        text += run;
        count -= run;
        if (cursorColumn_ + run < columns_) {
            cursorColumn_ += run;
        } else {
            cursorColumn_ = columns_ - 1;
            pendingWrap_ = autowrap_;
        }
    }
}

void TerminalScreen::printRepeated(char32_t codePoint, std::int64_t count)
{
    // The same screen as printing one by one, but each row is written (or, in insert mode,
    // shifted) once, so the work is bounded by the screen whatever the count.
    codePoint = mapCharacterSet(codePoint);
    const int width = CharWidth::of(codePoint);
    if (width == 0) {
        // Joins past the cap are dropped, so only the first few can change anything.
        for (std::int64_t i = 0; i < std::min<std::int64_t>(count, maxJoinedUnits); ++i)
            joinMark(codePoint);
        return;
    }
    if (count <= 0)
        return;
    lastPrinted_ = codePoint;
    const TerminalCell cell(codePoint, style_, width);
    while (count > 0) {
        if (pendingWrap_ && autowrap_)
            wrapToNextRow();
        pendingWrap_ = false;
        if (width == 2 && cursorColumn_ == columns_ - 1) {
            if (!autowrap_)
                return;
            clearOtherHalf(cursorLine(), cursorColumn_);
            cursorLine().setCell(cursorColumn_, TerminalCell::blank(style_));
            wrapToNextRow();
        }
        const int run = int(std::min<std::int64_t>(count, (columns_ - cursorColumn_) >> (width - 1)));
        const int span = run * width;
        if (modes_.insert)
            insertCells(span);
        TerminalLine &line = cursorLine();
        clearOtherHalf(line, cursorColumn_);
        clearOtherHalf(line, cursorColumn_ + span - 1);
        line.writeRepeated(cursorColumn_, cell, run);
        count -= run;
        if (cursorColumn_ + span < columns_) {
            cursorColumn_ += span;
        } else {
            cursorColumn_ = columns_ - 1;
            pendingWrap_ = autowrap_;
        }
        // Without autowrap the rest land on the last cell again, changing nothing more.
        if (!autowrap_)
            return;
    }
}

void TerminalScreen::joinMark(char32_t codePoint)
{
    int target = pendingWrap_ ? cursorColumn_ : cursorColumn_ - 1;
    TerminalLine &line = cursorLine();
    if (target > 0 && line.cell(target).width() == 0)
        --target;
    if (target < 0)
        return;
    line.joinMark(target, codePoint, maxJoinedUnits);
}

void TerminalScreen::clearWideHalf(TerminalLine &line, int column)
{
    const TerminalCell &cell = line.cell(column);
    if (cell.width() == 2 && column + 1 < line.columnCount())
        line.setCell(column + 1, TerminalCell::blank(cell.style));
    else if (cell.width() == 0 && column >= 1)
        line.setCell(column - 1, TerminalCell::blank(cell.style));
}

void TerminalScreen::wrapToNextRow()
{
    cursorLine().setWrapped(true);
    index();
    cursorColumn_ = 0;
}

void TerminalScreen::index()
{
    pendingWrap_ = false;
    if (cursorRow_ == bottom_)
        scrollUp(top_, bottom_, 1);
    else if (cursorRow_ < rows_ - 1)
        ++cursorRow_;
}

void TerminalScreen::reverseIndex()
{
    pendingWrap_ = false;
    if (cursorRow_ == top_)
        scrollDown(top_, bottom_, 1);
    else if (cursorRow_ > 0)
        --cursorRow_;
}

void TerminalScreen::scrollUp(int top, int bottom, int count, bool intoScrollback)
{
    count = std::min(count, bottom - top + 1);
    if (count <= 0)
        return;
    ScreenRows &screen = lines();
    if (intoScrollback && !alternate_ && top == 0) {
        // The scrollback hands back the line it evicted (or an empty one) for reuse.
        for (int i = 0; i < count; ++i)
            scrollback_.exchange(screen[top + i]);
    }
    screen.rotateUp(top, bottom, count);
    const CellStyle blankStyle = eraseStyle();
    for (int row = bottom - count + 1; row <= bottom; ++row)
        screen[row].reset(columns_, blankStyle);
}

void TerminalScreen::scrollDown(int top, int bottom, int count)
{
    count = std::min(count, bottom - top + 1);
    if (count <= 0)
        return;
    ScreenRows &screen = lines();
    screen.rotateDown(top, bottom, count);
    const CellStyle blankStyle = eraseStyle();
    for (int row = top; row < top + count; ++row)
        screen[row].reset(columns_, blankStyle);
}

// ---- read-out

const TerminalLine &TerminalScreen::absoluteLine(int row) const
{
    const int count = absoluteCount();
    if (row >= 0 && row < count)
        return scrollback_.at(row);
    const auto &screen = alternate_ ? alternateLines_ : mainLines_;
    return screen[std::clamp(row - count, 0, rows_ - 1)];
}

TerminalSnapshot TerminalScreen::snapshot(int scrollOffset) const
{
    std::lock_guard lock(mutex_);
    const int count = absoluteCount();
    const int offset = std::clamp(scrollOffset, 0, count);
    // On the stack for the usual sizes: the snapshot's block is the one allocation.
    QVarLengthArray<const TerminalLine *, 256> shown(rows_);
    for (int i = 0; i < rows_; ++i)
        shown[i] = &absoluteLine(count + i - offset);
    TerminalSnapshot snapshot = TerminalSnapshot::make(shown.data(), rows_);
    snapshot.columns_ = columns_;
    snapshot.rows_ = rows_;
    snapshot.cursorRow_ = cursorRow_ + offset;
    snapshot.cursorColumn_ = cursorColumn_;
    snapshot.cursorVisible_ = cursorVisible_ && snapshot.cursorRow_ < rows_;
    snapshot.scrollbackCount_ = count;
    snapshot.scrollOffset_ = offset;
    snapshot.alternateScreen_ = alternate_;
    return snapshot;
}

QString TerminalScreen::text(int startRow, int startColumn, int endRow, int endColumn) const
{
    std::lock_guard lock(mutex_);
    if (endRow < startRow || (endRow == startRow && endColumn < startColumn)) {
        std::swap(startRow, endRow);
        std::swap(startColumn, endColumn);
    }
    const int count = absoluteCount();
    const std::int64_t lastRow = std::min<std::int64_t>(endRow, std::int64_t(count) + rows_ - 1);
    // The end column is inclusive; an end of INT_MAX must not overflow.
    const int endLimit = endColumn >= INT_MAX - 1 ? INT_MAX : endColumn + 1;
    QString result;
    for (std::int64_t i = std::max(startRow, 0); i <= lastRow; ++i) {
        const int row = int(i);
        const TerminalLine &line = absoluteLine(row);
        const int from = row == startRow ? startColumn : 0;
        const int to = row == endRow ? endLimit : INT_MAX;
        QString rowText = line.text(from, to);
        if (row == endRow || !line.wrapped()) {
            qsizetype end = rowText.size();
            while (end > 0 && rowText.at(end - 1).isSpace())
                --end;
            rowText.truncate(end);
            result += rowText;
            if (row != endRow)
                result += QLatin1Char('\n');
        } else {
            result += rowText;
        }
    }
    return result;
}

int TerminalScreen::scrollbackCount() const
{
    std::lock_guard lock(mutex_);
    return absoluteCount();
}

std::int64_t TerminalScreen::droppedLines() const
{
    std::lock_guard lock(mutex_);
    return scrollback_.dropped();
}

// ---- resize

void TerminalScreen::resize(int columns, int rows)
{
    columns = std::max(columns, 2);
    rows = std::max(rows, 1);
    {
        std::lock_guard lock(mutex_);
        if (columns == columns_ && rows == rows_)
            return;
        const bool useSaved = alternate_ && savedMain_.has_value();
        int mainCursorRow = useSaved ? savedMain_->row : cursorRow_;

        std::vector<TerminalLine> main = mainLines_.take();
        while (int(main.size()) > rows) {
            if (mainCursorRow < rows) {
                main.pop_back();
            } else {
                scrollback_.exchange(main.front());
                main.erase(main.begin());
                --mainCursorRow;
            }
        }
        while (int(main.size()) < rows && scrollback_.count() > 0 && !alternate_) {
            main.insert(main.begin(), scrollback_.takeLast());
            ++mainCursorRow;
        }
        while (int(main.size()) < rows)
            main.emplace_back(columns);
        for (TerminalLine &line : main)
            line.resize(columns);
        mainLines_.assign(std::move(main));

        std::vector<TerminalLine> alternate = alternateLines_.take();
        if (int(alternate.size()) > rows)
            alternate.resize(std::size_t(rows));
        while (int(alternate.size()) < rows)
            alternate.emplace_back(columns);
        for (TerminalLine &line : alternate)
            line.resize(columns);
        alternateLines_.assign(std::move(alternate));

        cursorRow_ = std::clamp(alternate_ ? cursorRow_ : mainCursorRow, 0, rows - 1);
        if (useSaved) {
            SavedCursor saved = *savedMain_;
            saved.row = std::clamp(mainCursorRow, 0, rows - 1);
            saved.column = std::clamp(saved.column, 0, columns - 1);
            savedMain_ = saved;
        }
        cursorColumn_ = std::clamp(cursorColumn_, 0, columns - 1);

        const int oldColumns = columns_;
        tabStops_.resize(std::size_t(columns), false);
        columns_ = columns;
        rows_ = rows;
        if (columns > oldColumns)
            resetTabStops(oldColumns);
        top_ = 0;
        bottom_ = rows - 1;
        pendingWrap_ = false;
        columnsShared_.store(columns, std::memory_order_relaxed);
        rowsShared_.store(rows, std::memory_order_relaxed);
    }
    raise({});
}

void TerminalScreen::resetTabStops(int from)
{
    for (int c = std::max(from, 0); c < columns_; ++c)
        tabStops_[std::size_t(c)] = c != 0 && c % 8 == 0;
}

} // namespace Tarnwick::Shell::Terminal
