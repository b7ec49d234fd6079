#pragma once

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
            return (basicTable()[codePoint >> 2] >> ((codePoint & 3) * 2)) & 3;
        return ofSupplementary(codePoint);
    }

private:
    // Widths of the Basic Multilingual Plane, two bits each, computed once from the rules.
    static const std::uint8_t *basicTable();
    static int ofSupplementary(char32_t codePoint);
};

} // namespace Tarnwick::Shell::Terminal
