#pragma once

#include "TerminalColor.h"

#include <QString>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

enum class CellFlags : std::uint16_t {
    None = 0,
    Bold = 1,
    Dim = 2,
    Italic = 4,
    Underline = 8,
    Blink = 16,
    Inverse = 32,
    Hidden = 64,
    Strike = 128,
};

constexpr CellFlags operator|(CellFlags a, CellFlags b)
{
    return CellFlags(std::uint16_t(a) | std::uint16_t(b));
}
constexpr CellFlags operator&(CellFlags a, CellFlags b)
{
    return CellFlags(std::uint16_t(a) & std::uint16_t(b));
}
constexpr CellFlags operator~(CellFlags a)
{
    return CellFlags(std::uint16_t(~std::uint16_t(a)));
}
constexpr CellFlags &operator|=(CellFlags &a, CellFlags b)
{
    return a = a | b;
}
constexpr CellFlags &operator&=(CellFlags &a, CellFlags b)
{
    return a = a & b;
}
constexpr bool hasFlag(CellFlags flags, CellFlags flag)
{
    return (flags & flag) != CellFlags::None;
}

// Flags print as their member names joined by ", ", as .NET prints a flags enumeration.
QString toString(CellFlags flags);

struct CellStyle {
    TerminalColor foreground;
    TerminalColor background;
    CellFlags flags = CellFlags::None;

    static constexpr CellStyle defaultStyle() { return {}; }

    constexpr bool operator==(const CellStyle &) const = default;
    QString toString() const;
};

} // namespace Tarnwick::Shell::Terminal
