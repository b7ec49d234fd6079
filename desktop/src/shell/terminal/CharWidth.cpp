#include "CharWidth.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <iterator>

namespace Tarnwick::Shell::Terminal {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range wideRanges[] = {
    {0x1100, 0x115F},
    {0x231A, 0x231B},
    {0x2329, 0x232A},
    {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},
    {0x2614, 0x2615},
    {0x2648, 0x2653},
    {0x267F, 0x267F},
    {0x2693, 0x2693},
    {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},
    {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},
    {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},
    {0x26FD, 0x26FD},
    {0x2705, 0x2705},
    {0x270A, 0x270B},
    {0x2728, 0x2728},
    {0x274C, 0x274C},
    {0x274E, 0x274E},
    {0x2753, 0x2755},
    {0x2757, 0x2757},
    {0x2795, 0x2797},
    {0x27B0, 0x27B0},
    {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},
    {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x16FE0, 0x16FE4},
    {0x17000, 0x18CFF},
    {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A},
    {0x1F200, 0x1F251},
    {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335},
    {0x1F337, 0x1F37C},
    {0x1F37E, 0x1F393},
    {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0},
    {0x1F3F4, 0x1F3F4},
    {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D},
    {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567},
    {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F},
    {0x1F680, 0x1F6C5},
    {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7},
    {0x1F6DC, 0x1F6DF},
    {0x1F6EB, 0x1F6EC},
    {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB},
    {0x1F7F0, 0x1F7F0},
    {0x1F90C, 0x1F93A},
    {0x1F93C, 0x1F945},
    {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};
static_assert(std::size(wideRanges) == 88);

bool isWide(char32_t codePoint)
{
    auto it = std::upper_bound(std::begin(wideRanges), std::end(wideRanges), codePoint,
        [](char32_t cp, const Range &range) { return cp < range.first; });
    return it != std::begin(wideRanges) && codePoint <= std::prev(it)->last;
}

int computeWidth(char32_t cp)
{
    if (cp < 0x300)
        return 1;
    if ((cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF
        || (cp >= 0xE0100 && cp <= 0xE01EF))
        return 0;
    const QChar::Category category = QChar::category(uint(cp));
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing || category == QChar::Other_Format)
        return 0;
    return isWide(cp) ? 2 : 1;
}

} // namespace

const std::array<std::uint8_t, 0x10000 / 4> CharWidth::basic_ = [] {
    std::array<std::uint8_t, 0x10000 / 4> table {};
    for (char32_t cp = 0; cp < 0x10000; ++cp)
        table[cp >> 2] |= std::uint8_t(computeWidth(cp) << ((cp & 3) * 2));
    return table;
}();

const std::array<std::uint8_t, 0x1000 / 4> CharWidth::symbols_ = [] {
    std::array<std::uint8_t, 0x1000 / 4> table {};
    for (char32_t cp = 0; cp < 0x1000; ++cp)
        table[cp >> 2] |= std::uint8_t(computeWidth(symbolsStart + cp) << ((cp & 3) * 2));
    return table;
}();

int CharWidth::ofSupplementary(char32_t codePoint)
{
    if (codePoint - symbolsStart < 0x1000) {
        const char32_t cp = codePoint - symbolsStart;
        return (symbols_[cp >> 2] >> ((cp & 3) * 2)) & 3;
    }
    return computeWidth(codePoint);
}

} // namespace Tarnwick::Shell::Terminal
