#pragma once

#include "shell/terminal/TerminalColor.h"

#include <QColor>

namespace Tarnwick::Shell::Desktop {

// The terminal's one fixed palette: 16 base colours, the 6 x 6 x 6 cube, the grey ramp and
// direct RGB. It does not follow the application's theme.
class TerminalPalette {
public:
    TerminalPalette() = delete;

    static QColor colorOf(Terminal::TerminalColor color, QColor defaultColor, bool bold);
    static QColor indexed(int index);
};

} // namespace Tarnwick::Shell::Desktop
