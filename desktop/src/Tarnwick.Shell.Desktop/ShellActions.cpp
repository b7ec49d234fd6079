#include "ShellActions.h"

#include <shell/terminal/TerminalScreen.h>
#include <shell/terminal/TerminalSnapshot.h>

#include <algorithm>

namespace Tarnwick::Shell::Desktop {

namespace {

QString trimEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

int ShellActions::lastRow(const Terminal::TerminalScreen &screen)
{
    const Terminal::TerminalSnapshot snapshot = screen.snapshot(0);
    return snapshot.scrollbackCount() + snapshot.cursorRow();
}

QString ShellActions::screenText(const Terminal::TerminalScreen &screen, int lines)
{
    const int last = lastRow(screen);
    if (last < 0)
        return {};
    return cap(trimEnd(screen.text(std::max(last - lines + 1, 0), 0, last, screen.columns())));
}

QString ShellActions::cap(const QString &text)
{
    if (text.size() <= MaxText)
        return text;
    return QStringLiteral("(earlier lines left out)\n") + text.right(MaxText);
}

} // namespace Tarnwick::Shell::Desktop
