#include "Tarnwick.Shell.Desktop/terminal/TerminalPalette.h"

#include <algorithm>
#include <array>

namespace Tarnwick::Shell::Desktop {

namespace {

constexpr std::array<QRgb, 16> baseColors = {
    0xFF000000,
    0xFFCD3131,
    0xFF0DBC79,
    0xFFE5E510,
    0xFF2472C8,
    0xFFBC3FBC,
    0xFF11A8CD,
    0xFFE5E5E5,
    0xFF666666,
    0xFFF14C4C,
    0xFF23D18B,
    0xFFF5F543,
    0xFF3B8EEA,
    0xFFD670D6,
    0xFF29B8DB,
    0xFFE5E5E5,
};

int cubeLevel(int level)
{
    return level == 0 ? 0 : 55 + 40 * level;
}

} // namespace

QColor TerminalPalette::colorOf(Terminal::TerminalColor color, QColor defaultColor, bool bold)
{
    switch (color.kind()) {
    case Terminal::ColorKind::Indexed: {
        const int index = color.value();
        return indexed(bold && index < 8 ? index + 8 : index);
    }
    case Terminal::ColorKind::Rgb: {
        const int value = color.value();
        return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    }
    case Terminal::ColorKind::Default:
    default:
        return defaultColor;
    }
}

QColor TerminalPalette::indexed(int index)
{
    if (index < 16)
        return QColor::fromRgb(baseColors[std::size_t(std::max(index, 0))]);
    if (index < 232) {
        const int n = index - 16;
        return QColor(cubeLevel(n / 36), cubeLevel((n / 6) % 6), cubeLevel(n % 6));
    }
    const int grey = 8 + 10 * (std::min(index, 255) - 232);
    return QColor(grey, grey, grey);
}

} // namespace Tarnwick::Shell::Desktop
