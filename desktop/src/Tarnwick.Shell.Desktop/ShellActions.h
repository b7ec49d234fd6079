#pragma once

#include <QString>

namespace Tarnwick::Shell::Terminal {
class TerminalScreen;
}

namespace Tarnwick::Shell::Desktop {

// What the assistant reads of a tab's screen.
class ShellActions {
public:
    ShellActions() = delete;

    static constexpr int MaxText = 8192;

    // The cursor's row counted from the oldest scrollback line.
    static int lastRow(const Terminal::TerminalScreen &screen);
    // The last lines up to the cursor row (none below it), trailing blanks trimmed, capped.
    static QString screenText(const Terminal::TerminalScreen &screen, int lines);
    // At most MaxText characters: a longer text keeps its end after a note.
    static QString cap(const QString &text);
};

} // namespace Tarnwick::Shell::Desktop
