#pragma once

#include "TerminalLine.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Shell::Terminal {

// The visible rows of a screen at one moment. Immutable: the rows are copied into one block when
// it is made, so later output never reaches it; copies share that block.
class TerminalSnapshot {
public:
    TerminalSnapshot() = default;

    // Copies of the shown rows, exactly rows() of them; a row that came from the scrollback keeps
    // the width it had, so readers bound their loops by both columns() and the line's own count.
    int lineCount() const { return rows_; }
    TerminalLineView line(int index) const;

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cursorRow() const { return cursorRow_; }
    int cursorColumn() const { return cursorColumn_; }
    bool cursorVisible() const { return cursorVisible_; }
    int scrollbackCount() const { return scrollbackCount_; }
    int scrollOffset() const { return scrollOffset_; }
    bool alternateScreen() const { return alternateScreen_; }

    // Value equality over the members; the lines compare by identity (the same copy).
    bool operator==(const TerminalSnapshot &other) const;
    QString toString() const;

private:
    friend class TerminalScreen;

    struct LineEntry {
        std::uint32_t offset;
        std::uint32_t count;
        std::uint32_t markBegin;
        std::uint16_t markCount;
        std::uint16_t wrapped;
    };
    static_assert(sizeof(LineEntry) == sizeof(TerminalCell));

    // Builds the block for the given rows (one allocation; a second only when a row has marks).
    static TerminalSnapshot make(const TerminalLine *const *lines, int count);

    struct MarkData {
        std::vector<LineMark> entries;
        std::u16string text;
    };

    const TerminalCell *cells() const { return reinterpret_cast<const TerminalCell *>(block_.get()); }

    // Raw storage, so that making a snapshot initialises nothing it is about to overwrite.
    std::shared_ptr<const std::uint64_t[]> block_;
    std::shared_ptr<const MarkData> marks_;
    int columns_ = 0;
    int rows_ = 0;
    int cursorRow_ = 0;
    int cursorColumn_ = 0;
    bool cursorVisible_ = false;
    int scrollbackCount_ = 0;
    int scrollOffset_ = 0;
    bool alternateScreen_ = false;
};

} // namespace Tarnwick::Shell::Terminal
