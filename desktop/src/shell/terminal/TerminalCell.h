#pragma once

#include "CellStyle.h"

#include <QString>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

// One cell in 16 bytes: code point, width and a "has joined marks" bit share one word; the marks
// themselves live beside the line (TerminalLine), so a cell never owns a string.
class TerminalCell {
public:
    constexpr TerminalCell() = default;
    constexpr TerminalCell(char32_t codePoint, const CellStyle &style, int width)
        : bits_(std::uint32_t(codePoint) | (std::uint32_t((width ^ 1) & 3) << widthShift))
        , style(style)
    {
    }

    static constexpr TerminalCell blank(const CellStyle &style) { return TerminalCell(0, style, 1); }

    // 0 for a blank cell (no text).
    constexpr char32_t codePoint() const { return char32_t(bits_ & codePointMask); }
    constexpr bool isBlank() const { return codePoint() == 0; }
    constexpr int width() const { return int(((bits_ >> widthShift) & 3) ^ 1); }
    constexpr bool hasMarks() const { return (bits_ & marksBit) != 0; }
    constexpr void setHasMarks(bool on) { bits_ = on ? (bits_ | marksBit) : (bits_ & ~marksBit); }

    // The cell's own character, without joined marks (which only its line knows); null when blank.
    QString baseText() const;

    constexpr bool operator==(const TerminalCell &) const = default;
    QString toString() const;

private:
    static constexpr std::uint32_t codePointMask = 0x1FFFFF;
    static constexpr int widthShift = 21;
    static constexpr std::uint32_t marksBit = 1u << 23;

    // The width is stored xor 1, so that a blank cell of the default style is all zero bytes.
    std::uint32_t bits_ = 0;

public:
    CellStyle style;
};

static_assert(sizeof(TerminalCell) == 16);

} // namespace Tarnwick::Shell::Terminal
