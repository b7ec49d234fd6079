#pragma once

#include <QString>
#include <cstdint>

namespace Tarnwick::Shell::Terminal {

enum class ColorKind : std::uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

QString toString(ColorKind kind);

// A colour packed into 32 bits: the kind in the top byte, the index or 0xRRGGBB below it.
class TerminalColor {
public:
    constexpr TerminalColor() = default;
    constexpr TerminalColor(ColorKind kind, int value)
        : packed_((std::uint32_t(kind) << 24) | (std::uint32_t(value) & 0xFFFFFFu))
    {
    }

    static constexpr TerminalColor rgb(int red, int green, int blue)
    {
        return TerminalColor(ColorKind::Rgb, clamp(red) * 65536 + clamp(green) * 256 + clamp(blue));
    }
    static constexpr TerminalColor indexed(int index) { return TerminalColor(ColorKind::Indexed, index); }

    constexpr ColorKind kind() const { return ColorKind(packed_ >> 24); }
    constexpr int value() const { return int(packed_ & 0xFFFFFFu); }

    constexpr bool operator==(const TerminalColor &) const = default;
    QString toString() const;

private:
    static constexpr int clamp(int component) { return component < 0 ? 0 : (component > 255 ? 255 : component); }

    std::uint32_t packed_ = 0;
};

} // namespace Tarnwick::Shell::Terminal
