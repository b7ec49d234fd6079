#pragma once

#include <QString>
#include <QStringView>
#include <Qt>
#include <optional>

namespace Tarnwick::Shell::Desktop {

// Turns a key press into what an xterm sends to the shell, or nothing when the key's character
// should arrive as typed text instead.
class TerminalKeys {
public:
    TerminalKeys() = delete;

    // The modifiers that count: Shift, Ctrl, Alt and Meta (keypad and group switch do not).
    static Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers);

    // key is Qt's key code; symbol is the text the key gives without Ctrl (see symbolOf).
    static std::optional<QString> encode(
        int key, Qt::KeyboardModifiers modifiers, QStringView symbol, bool applicationCursorKeys);

    // A cursor, Home or End sequence.
    static QString cursor(char final, int m, bool application);
    // A "~" sequence.
    static QString tilde(int code, int m);
    // The control character Ctrl gives with the key, or nothing.
    static std::optional<QChar> controlCharacter(int key, Qt::KeyboardModifiers modifiers, QStringView symbol);

    // The key's symbol from an event's text: with Ctrl held Qt already hands over the control
    // character, so the printable key itself stands in for it.
    static QString symbolOf(int key, const QString &text);
};

} // namespace Tarnwick::Shell::Desktop
