#include "Tarnwick.Shell.Desktop/terminal/TerminalKeys.h"

namespace Tarnwick::Shell::Desktop {

namespace {

constexpr QChar Esc(0x1B);

int modifierParameter(Qt::KeyboardModifiers modifiers)
{
    return 1 + (modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0) + (modifiers.testFlag(Qt::AltModifier) ? 2 : 0)
        + (modifiers.testFlag(Qt::ControlModifier) ? 4 : 0);
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0);
}

bool isLetter(int key)
{
    return key >= Qt::Key_A && key <= Qt::Key_Z;
}

} // namespace

Qt::KeyboardModifiers TerminalKeys::significant(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

QString TerminalKeys::cursor(char final, int m, bool application)
{
    if (m > 1)
        return QString(Esc) + QStringLiteral("[1;") + QString::number(m) + QLatin1Char(final);
    return QString(Esc) + QLatin1Char(application ? 'O' : '[') + QLatin1Char(final);
}

QString TerminalKeys::tilde(int code, int m)
{
    if (m < 2)
        return QString(Esc) + QLatin1Char('[') + QString::number(code) + QLatin1Char('~');
    return QString(Esc) + QLatin1Char('[') + QString::number(code) + QLatin1Char(';') + QString::number(m)
        + QLatin1Char('~');
}

std::optional<QChar> TerminalKeys::controlCharacter(int key, Qt::KeyboardModifiers modifiers, QStringView symbol)
{
    // The digits are the main-row keys only.
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    const bool digit = !keypad && key >= Qt::Key_0 && key <= Qt::Key_9;
    if (key == Qt::Key_Space || (digit && key == Qt::Key_2))
        return QChar(0x00);
    if ((digit && key == Qt::Key_3) || key == Qt::Key_BracketLeft)
        return QChar(0x1B);
    if ((digit && key == Qt::Key_4) || key == Qt::Key_Backslash || key == Qt::Key_Bar)
        return QChar(0x1C);
    if ((digit && key == Qt::Key_5) || key == Qt::Key_BracketRight)
        return QChar(0x1D);
    if (digit && key == Qt::Key_6)
        return QChar(0x1E);
    if ((digit && key == Qt::Key_7) || key == Qt::Key_Minus)
        return QChar(0x1F);
    if (digit && key == Qt::Key_8)
        return QChar(0x7F);
    if (isLetter(key))
        return QChar(char16_t(key - Qt::Key_A + 1));
    if (digit || symbol.size() != 1)
        return std::nullopt;
    switch (symbol.at(0).unicode()) {
    case '?':
        return QChar(0x7F);
    case '@':
        return QChar(0x00);
    case '[':
        return QChar(0x1B);
    case '\\':
        return QChar(0x1C);
    case ']':
        return QChar(0x1D);
    case '^':
        return QChar(0x1E);
    case '_':
        return QChar(0x1F);
    default:
        return std::nullopt;
    }
}

std::optional<QString> TerminalKeys::encode(
    int key, Qt::KeyboardModifiers modifiers, QStringView symbol, bool applicationCursorKeys)
{
    const Qt::KeyboardModifiers held = significant(modifiers);
    const bool shift = held.testFlag(Qt::ShiftModifier);
    const bool ctrl = held.testFlag(Qt::ControlModifier);
    const bool alt = held.testFlag(Qt::AltModifier);
    const QString prefix = alt ? QString(Esc) : QString();
    const int m = modifierParameter(held);

    switch (key) {
    case Qt::Key_Backspace:
        return prefix + QChar(ctrl ? 0x08 : 0x7F);
    case Qt::Key_Backtab:
        return QString(Esc) + QStringLiteral("[Z");
    case Qt::Key_Tab:
        if (shift)
            return QString(Esc) + QStringLiteral("[Z");
        return prefix + QChar(0x09);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return prefix + QChar(0x0D);
    case Qt::Key_Escape:
        return QString(Esc);
    case Qt::Key_PageUp:
        return tilde(5, m);
    case Qt::Key_PageDown:
        return tilde(6, m);
    case Qt::Key_End:
        return cursor('F', m, applicationCursorKeys);
    case Qt::Key_Home:
        return cursor('H', m, applicationCursorKeys);
    case Qt::Key_Left:
        return cursor('D', m, applicationCursorKeys);
    case Qt::Key_Up:
        return cursor('A', m, applicationCursorKeys);
    case Qt::Key_Right:
        return cursor('C', m, applicationCursorKeys);
    case Qt::Key_Down:
        return cursor('B', m, applicationCursorKeys);
    case Qt::Key_Insert:
        return tilde(2, m);
    case Qt::Key_Delete:
        return tilde(3, m);
    case Qt::Key_F1:
    case Qt::Key_F2:
    case Qt::Key_F3:
    case Qt::Key_F4: {
        const QChar final('P' + (key - Qt::Key_F1));
        if (m == 1)
            return QString(Esc) + QLatin1Char('O') + final;
        return QString(Esc) + QStringLiteral("[1;") + QString::number(m) + final;
    }
    case Qt::Key_F5:
        return tilde(15, m);
    case Qt::Key_F6:
        return tilde(17, m);
    case Qt::Key_F7:
        return tilde(18, m);
    case Qt::Key_F8:
        return tilde(19, m);
    case Qt::Key_F9:
        return tilde(20, m);
    case Qt::Key_F10:
        return tilde(21, m);
    case Qt::Key_F11:
        return tilde(23, m);
    case Qt::Key_F12:
        return tilde(24, m);
    default:
        break;
    }

    if (ctrl) {
        // Ctrl+Alt with a printable symbol is how AltGr arrives on some systems: that character
        // comes as text.
        if (alt && !symbol.isEmpty() && !isControl(symbol.at(0))) {
            if (!isLetter(key))
                return std::nullopt;
            if (symbol.size() != 1 || symbol.at(0).toUpper() != QChar(char16_t(key)))
                return std::nullopt;
        }
        const std::optional<QChar> control = controlCharacter(key, modifiers, symbol);
        if (!control)
            return std::nullopt;
        return prefix + *control;
    }
    if (alt && (symbol.size() == 1 || symbol.size() == 2) && !isControl(symbol.at(0)))
        return QString(Esc) + symbol.toString();
    return std::nullopt;
}

QString TerminalKeys::symbolOf(int key, const QString &text)
{
    const bool controlText = text.size() == 1 && isControl(text.at(0));
    if ((text.isEmpty() || controlText) && key >= 0x20 && key < 0x7F)
        return QString(QChar(char16_t(key))).toLower();
    if (controlText)
        return QString();
    return text;
}

} // namespace Tarnwick::Shell::Desktop
