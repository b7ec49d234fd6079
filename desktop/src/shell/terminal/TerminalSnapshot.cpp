#include "TerminalSnapshot.h"

#include <cstring>

namespace Tarnwick::Shell::Terminal {

TerminalSnapshot TerminalSnapshot::make(const TerminalLine *const *lines, int count)
{
    TerminalSnapshot snapshot;
    std::size_t cellCount = 0;
    std::size_t markCount = 0;
    for (int i = 0; i < count; ++i) {
        cellCount += lines[i]->cells().size();
        markCount += lines[i]->marks().size();
    }
    // Line entries first, then every row's cells; entries are cell-sized so one array holds both.
    std::shared_ptr<TerminalCell[]> block
        = std::make_shared_for_overwrite<TerminalCell[]>(std::size_t(count) + cellCount);
    auto *entries = reinterpret_cast<LineEntry *>(block.get());
    TerminalCell *cells = block.get() + count;
    std::shared_ptr<std::vector<LineMark>> marks;
    if (markCount) {
        marks = std::make_shared<std::vector<LineMark>>();
        marks->reserve(markCount);
    }
    std::size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        const TerminalLine &line = *lines[i];
        const auto source = line.cells();
        LineEntry entry {};
        entry.offset = std::uint32_t(offset);
        entry.count = std::uint32_t(source.size());
        entry.wrapped = line.wrapped() ? 1 : 0;
        if (!line.marks().empty()) {
            entry.markBegin = std::uint32_t(marks->size());
            entry.markCount = std::uint16_t(line.marks().size());
            marks->insert(marks->end(), line.marks().begin(), line.marks().end());
        }
        std::memcpy(static_cast<void *>(&entries[i]), &entry, sizeof entry);
        if (!source.empty())
            std::memcpy(static_cast<void *>(cells + offset), source.data(), source.size_bytes());
        offset += source.size();
    }
    snapshot.block_ = std::move(block);
    snapshot.marks_ = std::move(marks);
    snapshot.rows_ = count;
    return snapshot;
}

TerminalLineView TerminalSnapshot::line(int index) const
{
    if (index < 0 || index >= rows_ || !block_)
        return {};
    LineEntry entry;
    std::memcpy(&entry, static_cast<const void *>(block_.get() + index), sizeof entry);
    std::span<const TerminalCell> cells(block_.get() + rows_ + entry.offset, entry.count);
    std::span<const LineMark> marks;
    if (entry.markCount)
        marks = std::span<const LineMark>(marks_->data() + entry.markBegin, entry.markCount);
    return TerminalLineView(cells, entry.wrapped != 0, marks);
}

bool TerminalSnapshot::operator==(const TerminalSnapshot &other) const
{
    return block_ == other.block_ && columns_ == other.columns_ && rows_ == other.rows_
        && cursorRow_ == other.cursorRow_ && cursorColumn_ == other.cursorColumn_
        && cursorVisible_ == other.cursorVisible_ && scrollbackCount_ == other.scrollbackCount_
        && scrollOffset_ == other.scrollOffset_ && alternateScreen_ == other.alternateScreen_;
}

QString TerminalSnapshot::toString() const
{
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringLiteral("TerminalSnapshot { Lines = TerminalLine[%1], Columns = %2, Rows = %3, CursorRow = %4, "
                          "CursorColumn = %5, CursorVisible = %6, ScrollbackCount = %7, ScrollOffset = %8, "
                          "AlternateScreen = %9 }")
        .arg(rows_)
        .arg(columns_)
        .arg(rows_)
        .arg(cursorRow_)
        .arg(cursorColumn_)
        .arg(flag(cursorVisible_))
        .arg(scrollbackCount_)
        .arg(scrollOffset_)
        .arg(flag(alternateScreen_));
}

} // namespace Tarnwick::Shell::Terminal
