#pragma once

#include <array>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

// How many columns a code point takes: 0 (joins the previous cell), 1 or 2.
class CharWidth {
public:
    static int of(char32_t codePoint)
    {
        if (codePoint < 0x300)
            return 1;
        if (codePoint < 0x10000)
            return (basic_[codePoint >> 2] >> ((codePoint & 3) * 2)) & 3;
        return ofSupplementary(codePoint);
    }

private:
    // Widths of the Basic Multilingual Plane, two bits each, computed from the rules when the
    // program loads, so that no tab pays for it on its first character.
    static const std::array<std::uint8_t, 0x10000 / 4> basic_;
    // The same for U+1F000 to U+1FFFF, where emoji and other pictographs live.
    static constexpr char32_t symbolsStart = 0x1F000;
    static const std::array<std::uint8_t, 0x1000 / 4> symbols_;
    static int ofSupplementary(char32_t codePoint);
};

} // namespace Tarnwick::Shell::Terminal
