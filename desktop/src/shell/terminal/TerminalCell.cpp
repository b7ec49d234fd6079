#include "TerminalCell.h"

namespace Tarnwick::Shell::Terminal {

QString toString(ColorKind kind)
{
    switch (kind) {
    case ColorKind::Default:
        return QStringLiteral("Default");
    case ColorKind::Indexed:
        return QStringLiteral("Indexed");
    case ColorKind::Rgb:
        return QStringLiteral("Rgb");
    }
    return QString::number(int(kind));
}

QString TerminalColor::toString() const
{
    return QStringLiteral("TerminalColor { Kind = %1, Value = %2 }").arg(Terminal::toString(kind())).arg(value());
}

QString toString(CellFlags flags)
{
    static const char *const names[] = {"Bold", "Dim", "Italic", "Underline", "Blink", "Inverse", "Hidden", "Strike"};
    if (flags == CellFlags::None)
        return QStringLiteral("None");
    QString text;
    for (int bit = 0; bit < 8; ++bit) {
        if (std::uint16_t(flags) & (1u << bit)) {
            if (!text.isEmpty())
                text += QStringLiteral(", ");
            text += QLatin1String(names[bit]);
        }
    }
    const std::uint16_t rest = std::uint16_t(flags) & 0xFF00u;
    if (rest) {
        // Unnamed bits print as one number, the way .NET prints an undefined flags value.
        return QString::number(std::uint16_t(flags));
    }
    return text;
}

QString CellStyle::toString() const
{
    return QStringLiteral("CellStyle { Foreground = %1, Background = %2, Flags = %3 }")
        .arg(foreground.toString(), background.toString(), Terminal::toString(flags));
}

QString TerminalCell::baseText() const
{
    if (isBlank())
        return QString();
    const char32_t cp = codePoint();
    return QString::fromUcs4(&cp, 1);
}

QString TerminalCell::toString() const
{
    return QStringLiteral("TerminalCell { Text = %1, Style = %2, Width = %3 }")
        .arg(baseText(), style.toString())
        .arg(width());
}

} // namespace Tarnwick::Shell::Terminal
