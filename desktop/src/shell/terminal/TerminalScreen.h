#pragma once

#include "CellStyle.h"
#include "IVtHandler.h"
#include "ScreenRows.h"
#include "TerminalLine.h"
#include "TerminalSnapshot.h"
#include "VtParser.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Tarnwick::Shell::Terminal {

// The screen model of one terminal: main and alternate grids, the scrollback ring, cursor, modes
// and character sets. Output is fed as text on the connection's thread; views read snapshots on
// the UI thread. One lock guards the state; Changed and Reply fire on the feeding thread after the
// lock is released, so a handler may call back into the screen.
class TerminalScreen final : private IVtHandler {
public:
    struct SavedCursor {
        int row = 0;
        int column = 0;
        CellStyle style;
        bool originMode = false;
        bool lineDrawingG0 = false;
        bool lineDrawingG1 = false;
        bool pendingWrap = false;

        bool operator==(const SavedCursor &) const = default;
        QString toString() const;
    };

    // A fixed ring of lines that scrolled off the main screen. Adding to a full ring hands back
    // the evicted line so its storage can be reused.
    class Scrollback {
    public:
        explicit Scrollback(int capacity)
            : capacity_(capacity > 0 ? capacity : 0)
        {
        }

        int capacity() const { return capacity_; }
        int count() const { return count_; }
        // Lines that have left the ring (evicted from the full ring, or cleared) since it was made.
        std::int64_t dropped() const { return dropped_; }
        const TerminalLine &at(int index) const { return slots_[std::size_t((start_ + index) % capacity_)]; }

        // Stores the line itself by exchange: line becomes the one it evicted (or an empty one), or
        // stays as it is when the capacity is 0. No line is moved more than once.
        void exchange(TerminalLine &line);
        TerminalLine takeLast();
        void clear()
        {
            dropped_ += count_;
            start_ = 0;
            count_ = 0;
        }

    private:
        // exchange() while the ring is not full.
        [[gnu::noinline]] void fill(TerminalLine &line);

        std::vector<TerminalLine> slots_;
        int capacity_ = 0;
        int start_ = 0;
        int count_ = 0;
        std::int64_t dropped_ = 0;
    };

    // The replies of one feed stay under this many UTF-16 units; later ones are dropped.
    static constexpr qsizetype maxPendingReplyUnits = 64 * 1024;

    using HandlerId = quint64;
    using ChangedHandler = std::function<void()>;
    using ReplyHandler = std::function<void(const QString &)>;

    TerminalScreen(int columns, int rows, int scrollbackLines);
    ~TerminalScreen() override;
    TerminalScreen(const TerminalScreen &) = delete;
    TerminalScreen &operator=(const TerminalScreen &) = delete;

    // Parses the text under the lock, then raises Reply once per reply in order, then Changed.
    void feed(QStringView text);
    // Clamps to at least 2 columns and 1 row; raises Changed unless the size stays the same.
    void resize(int columns, int rows);
    TerminalSnapshot snapshot(int scrollOffset = 0) const;
    // Plain text from (startRow, startColumn) to (endRow, endColumn) inclusive, in absolute rows
    // (scrollback first, then the screen); wrapped rows join without a line break.
    QString text(int startRow, int startColumn, int endRow, int endColumn) const;
    int scrollbackCount() const;
    // Lines dropped from the top of the scrollback so far (from a full ring, or cleared). Added to
    // an absolute row it gives a line number that later output never lowers, whatever the
    // scrollback holds.
    std::int64_t droppedLines() const;

    // Read without the lock; another thread may see a value one feed old.
    int columns() const { return columnsShared_.load(std::memory_order_relaxed); }
    int rows() const { return rowsShared_.load(std::memory_order_relaxed); }
    bool alternateScreen() const { return alternateShared_.load(std::memory_order_relaxed); }
    bool applicationCursorKeys() const { return applicationCursorKeysShared_.load(std::memory_order_relaxed); }
    bool bracketedPaste() const { return bracketedPasteShared_.load(std::memory_order_relaxed); }
    int mouseMode() const { return mouseModeShared_.load(std::memory_order_relaxed); }
    bool sgrMouse() const { return sgrMouseShared_.load(std::memory_order_relaxed); }

    // Subscriptions may be added and removed from any thread.
    HandlerId addChangedHandler(ChangedHandler handler);
    void removeChangedHandler(HandlerId id);
    HandlerId addReplyHandler(ReplyHandler handler);
    void removeReplyHandler(HandlerId id);

private:
    friend class BasicVtParser<TerminalScreen>;
    template <typename Handler> using HandlerList = std::vector<std::pair<HandlerId, Handler>>;

    // IVtHandler, called only by the screen's own parser under the lock.
    void print(char32_t codePoint) override;
    void printAscii(const char16_t *text, qsizetype count) override
    {
        // The short runs between control sequences (cursor addressing, a colour every few cells)
        // in one step, here where the parser's loop can take it in: ordinary cells at both ends,
        // room after the run, nothing to map, wrap or insert.
        if (!pendingWrap_ && !modes_.any() && cursorColumn_ + count < columns_) {
            // A line without wide cells has no halves to split: no need to read its cells first.
            TerminalLine &line = cursorLine();
            const bool wide = line.mayHoldWide();
            if (count == 1 && (!wide || line.cell(cursorColumn_).width() == 1)) {
                line.writeAscii(cursorColumn_, text, 1, style_);
                lastPrinted_ = text[0];
                ++cursorColumn_;
                return;
            }
            const int last = cursorColumn_ + int(count) - 1;
            if (!wide || (line.cell(cursorColumn_).width() == 1 && line.cell(last).width() == 1)) {
                line.writeAscii(cursorColumn_, text, int(count), style_);
                lastPrinted_ = text[count - 1];
                cursorColumn_ = last + 1;
                return;
            }
        }
        printAsciiRuns(text, count);
    }
    // The rest of printAscii(): rows to wrap, wide characters to split, a mapped or inserting mode.
    void printAsciiRuns(const char16_t *text, qsizetype count);
    void printText(const char16_t *text, qsizetype count) override;
    void execute(char16_t control) override;
    void escape(QStringView intermediates, char16_t final) override;
    void control(char16_t privateMarker, std::span<const VtParameter> parameters, QStringView intermediates,
        char16_t final) override;
    void plainControl(std::span<const std::int32_t> numbers, char16_t final) override
    {
        // Styles and cursor addressing, the most frequent sequences by far, without the large
        // dispatch; cursor addressing here where the parser's loop can take it in.
        if (final == u'm') {
            plainRendition(numbers);
        } else if (final == u'H' && numbers.size() == 2) {
            moveInOrigin(std::max(numbers[0], 1) - 1, std::max(numbers[1], 1) - 1);
        } else {
            otherPlainControl(numbers, final);
        }
    }
    void plainRendition(std::span<const std::int32_t> numbers);
    void otherPlainControl(std::span<const std::int32_t> numbers, char16_t final);
    // What a control sequence without private marker or intermediates does, for either form of
    // its numbers.
    template <typename Numbers> void sequence(const Numbers &parameters, char16_t final);
    void operatingSystemCommand(QStringView text) override;

    ScreenRows &lines() { return alternate_ ? alternateLines_ : mainLines_; }
    TerminalLine &cursorLine() { return lines()[cursorRow_]; }
    CellStyle eraseStyle() const { return CellStyle {TerminalColor(), style_.background, CellFlags::None}; }
    TerminalCell eraseBlank() const { return TerminalCell::blank(eraseStyle()); }
    int absoluteCount() const { return alternate_ ? 0 : scrollback_.count(); }
    const TerminalLine &absoluteLine(int row) const;

    bool lineDrawingInUse() const { return shiftOut_ ? modes_.lineDrawingG1 : modes_.lineDrawingG0; }
    char32_t mapCharacterSet(char32_t codePoint) const;
    // Prints the code point count times, a row at a time.
    void printRepeated(char32_t codePoint, std::int64_t count);
    void joinMark(char32_t codePoint);
    void clearOtherHalf(TerminalLine &line, int column)
    {
        // Inline for the usual ordinary cell; halves of wide characters go out of line.
        if (column >= 0 && column < columns_ && column < line.columnCount() && line.cell(column).width() != 1)
            clearWideHalf(line, column);
    }
    void clearWideHalf(TerminalLine &line, int column);
    void wrapToNextRow();
    void index();
    void reverseIndex();
    void scrollUp(int top, int bottom, int count, bool intoScrollback = true);
    void scrollDown(int top, int bottom, int count);

    void moveTo(int row, int column)
    {
        cursorRow_ = std::clamp(row, 0, rows_ - 1);
        cursorColumn_ = std::clamp(column, 0, columns_ - 1);
        pendingWrap_ = false;
    }
    void moveInOrigin(int row, int column)
    {
        if (originMode_)
            moveTo(std::clamp(row + top_, top_, bottom_), column);
        else
            moveTo(row, column);
    }
    void moveUp(int count);
    void moveDown(int count);
    void tabForward(int count);
    void tabBack(int count);
    void saveCursor();
    void restoreCursor();
    void setScrollRegion(int top, int bottom);
    void insertLines(int count);
    void deleteLines(int count);
    void insertCells(int count);
    void deleteCells(int count);
    void eraseCells(int from, int to);
    void eraseInLine(int mode);
    void eraseInDisplay(int mode);
    void setPrivateModes(std::span<const VtParameter> parameters, bool on);
    void switchScreen(bool toAlternate, bool clear, bool saveRestore);
    void softReset();
    void fullReset();
    void resetTabStops(int from);
    void reply(QString text);

    void setApplicationCursorKeys(bool on);
    void setBracketedPaste(bool on);
    void setMouseMode(int mode);
    void setSgrMouse(bool on);
    void setAlternate(bool on);

    void raise(std::vector<QString> replies);

    mutable std::mutex mutex_;

    int columns_;
    int rows_;
    ScreenRows mainLines_;
    ScreenRows alternateLines_;
    Scrollback scrollback_;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    int top_ = 0;
    int bottom_;
    CellStyle style_;
    bool pendingWrap_ = false;
    // The modes that send printing off its shortest path, side by side so that one load tells
    // that none is on; rarely set, unlike the pending wrap, whose byte store a wider load would
    // have to wait for.
    struct PrintModes {
        bool insert = false;
        bool lineDrawingG0 = false;
        bool lineDrawingG1 = false;
        bool unused = false;
        bool any() const { return std::bit_cast<std::uint32_t>(*this) != 0; }
    };
    PrintModes modes_;
    bool autowrap_ = true;
    bool originMode_ = false;
    bool cursorVisible_ = true;
    bool applicationCursorKeys_ = false;
    bool bracketedPaste_ = false;
    int mouseMode_ = 0;
    bool sgrMouse_ = false;
    bool alternate_ = false;
    bool shiftOut_ = false;
    std::vector<bool> tabStops_;
    char32_t lastPrinted_ = U' ';
    std::optional<SavedCursor> savedMain_;
    std::optional<SavedCursor> savedAlternate_;
    std::vector<QString> pendingReplies_;
    qsizetype pendingReplyUnits_ = 0;
    BasicVtParser<TerminalScreen> parser_;

    std::atomic<int> columnsShared_;
    std::atomic<int> rowsShared_;
    std::atomic<bool> alternateShared_ {false};
    std::atomic<bool> applicationCursorKeysShared_ {false};
    std::atomic<bool> bracketedPasteShared_ {false};
    std::atomic<int> mouseModeShared_ {0};
    std::atomic<bool> sgrMouseShared_ {false};

    mutable std::mutex handlersMutex_;
    HandlerId nextHandlerId_ = 1;
    std::shared_ptr<const HandlerList<ChangedHandler>> changedHandlers_;
    std::shared_ptr<const HandlerList<ReplyHandler>> replyHandlers_;
};

} // namespace Tarnwick::Shell::Terminal
