#pragma once

#include "TerminalLineView.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Tarnwick::Shell::Terminal {

// One row owned by a screen: exactly as many cells as it was made or last resized for.
class TerminalLine {
public:
    TerminalLine() = default;
    explicit TerminalLine(int columns, const CellStyle &style = {});
    TerminalLine(const TerminalLine &other);
    TerminalLine &operator=(const TerminalLine &other);
    TerminalLine(TerminalLine &&) noexcept = default;
    TerminalLine &operator=(TerminalLine &&) noexcept = default;

    std::span<const TerminalCell> cells() const { return cells_; }
    int columnCount() const { return int(cells_.size()); }
    const TerminalCell &cell(int column) const { return cells_[std::size_t(column)]; }
    bool wrapped() const { return wrapped_; }
    // False when every cell is one column wide; true may also mean a wide cell was overwritten since.
    bool mayHoldWide() const { return mayHoldWide_; }
    void setWrapped(bool wrapped) { wrapped_ = wrapped; }
    std::span<const LineMark> marks() const
    {
        return marks_ ? std::span<const LineMark>(marks_->entries) : std::span<const LineMark>();
    }
    const char16_t *markText() const { return marks_ ? marks_->text.data() : nullptr; }

    TerminalLineView view() const { return TerminalLineView(cells_, wrapped_, marks(), markText()); }
    QString cellText(int column) const { return view().cellText(column); }
    QString text(int start, int end) const { return view().text(start, end); }

    TerminalLine copy() const { return TerminalLine(*this); }
    void swap(TerminalLine &other) noexcept
    {
        cells_.swap(other.cells_);
        marks_.swap(other.marks_);
        std::swap(wrapped_, other.wrapped_);
        std::swap(mayHoldWide_, other.mayHoldWide_);
        std::swap(used_, other.used_);
    }
    // Cuts or pads to columns cells (padding blank, default style); a left half that lost its
    // right half becomes a blank of its own style.
    void resize(int columns);
    // Makes the line columns blank cells of the style, not wrapped, reusing its storage.
    void reset(int columns, const CellStyle &style);

    void setCell(int column, const TerminalCell &cell)
    {
        TerminalCell &target = cells_[std::size_t(column)];
        if (target.hasMarks())
            dropMarks(column, column + 1);
        target = cell;
        used_ = std::max(used_, column + 1);
        mayHoldWide_ |= cell.width() != 1;
    }
    // Cells [from, to) become the given cell.
    void fill(int from, int to, const TerminalCell &cell);
    // Writes one cell per printable ASCII unit from column on; the caller keeps it inside the row.
    void writeAscii(int column, const char16_t *text, int count, const CellStyle &style)
    {
        if (marks_)
            dropMarks(column, column + count);
        used_ = std::max(used_, column + count);
        TerminalCell *cell = cells_.data() + column;
#if defined(__SSE2__)
        // One store per cell: the style's cell with the character put in its low 16 bits (an ASCII
        // cell's code point word holds the character and nothing else). The cell is put together
        // in a register: copied whole from a cell just stored field by field, it would wait for
        // those stores to reach the cache, as a load cannot be served from several stores.
        std::uint64_t colours;
        std::memcpy(&colours, &style, sizeof colours);
        const __m128i base = _mm_slli_si128(
            _mm_unpacklo_epi64(_mm_cvtsi64_si128(std::int64_t(colours)), _mm_cvtsi32_si128(int(style.flags))), 4);
        for (int i = 0; i < count; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i *>(cell + i), _mm_insert_epi16(base, text[i], 0));
#else
        // A copy, so that the stores into the cells need not reload a style they might alias.
        const CellStyle copied = style;
        for (int i = 0; i < count; ++i)
            cell[i] = TerminalCell(text[i], copied, 1);
#endif
    }
    // Writes count copies of the cell from column on, each followed by a right half when the
    // cell is wide; the caller keeps them inside the row.
    void writeRepeated(int column, const TerminalCell &cell, int count);
    // Moves the cells from column on right by count (those pushed out are lost) and blanks the gap.
    void insertCells(int column, int count, const TerminalCell &blank);
    // Removes count cells at column, moving the rest left and blanking the end of the row.
    void deleteCells(int column, int count, const TerminalCell &blank);
    // Appends a zero-width character to the text of a non-blank cell; false when it was dropped
    // because the cell is blank or its text is already longer than the cap.
    bool joinMark(int column, char32_t codePoint, int maxUnits);

private:
    // Mark entries sorted by column; their text shares one buffer, kept (not freed) when the
    // line is reused so that recycled lines allocate nothing.
    struct MarkStore {
        std::vector<LineMark> entries;
        std::u16string text;
        // Units of text that belong to entries; the rest are gaps left by moved or dropped marks.
        std::size_t live = 0;
    };

    void dropMarks(int from, int to);
    void shiftMarks(int from, int by);
    void compactMarks();

    std::vector<TerminalCell> cells_;
    std::unique_ptr<MarkStore> marks_;
    bool wrapped_ = false;
    bool mayHoldWide_ = false;
    // Every cell from this column on is a blank of the default style (all zero bytes).
    int used_ = 0;
};

} // namespace Tarnwick::Shell::Terminal
