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
    static_assert(sizeof(TerminalCell) == 2 * sizeof(std::uint64_t));
    std::shared_ptr<std::uint64_t[]> block
        = std::make_shared_for_overwrite<std::uint64_t[]>(2 * (std::size_t(count) + cellCount));
    auto *entries = reinterpret_cast<LineEntry *>(block.get());
    auto *cells = reinterpret_cast<TerminalCell *>(block.get()) + count;
    std::shared_ptr<MarkData> marks;
    if (markCount) {
        marks = std::make_shared<MarkData>();
        marks->entries.reserve(markCount);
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
            entry.markBegin = std::uint32_t(marks->entries.size());
            entry.markCount = std::uint16_t(line.marks().size());
            for (LineMark mark : line.marks()) {
                const int offset = int(marks->text.size());
                marks->text.append(line.markText() + mark.offset, std::size_t(mark.length));
                mark.offset = offset;
                marks->entries.push_back(mark);
            }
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
    std::memcpy(&entry, static_cast<const void *>(cells() + index), sizeof entry);
    std::span<const TerminalCell> lineCells(cells() + rows_ + entry.offset, entry.count);
    if (!entry.markCount)
        return TerminalLineView(lineCells, entry.wrapped != 0);
    return TerminalLineView(lineCells, entry.wrapped != 0,
        std::span<const LineMark>(marks_->entries.data() + entry.markBegin, entry.markCount), marks_->text.data());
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
