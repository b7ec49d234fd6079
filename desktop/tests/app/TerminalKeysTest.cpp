#include "Tarnwick.Shell.Desktop/terminal/TerminalKeys.h"
#include "Tarnwick.Shell.Desktop/terminal/TerminalPalette.h"

#include <gtest/gtest.h>

using Tarnwick::Shell::Desktop::TerminalKeys;
using Tarnwick::Shell::Desktop::TerminalPalette;
using Tarnwick::Shell::Terminal::ColorKind;
using Tarnwick::Shell::Terminal::TerminalColor;

using namespace std::literals;

namespace {

constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;

struct KeyCase {
    const char *name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::u16string_view symbol;
    bool application;
    std::optional<std::u16string_view> expected; // none: the key comes as text
};

void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class TerminalKeysTable : public ::testing::TestWithParam<KeyCase> { };

TEST_P(TerminalKeysTable, Encodes)
{
    const KeyCase &c = GetParam();
    const std::optional<QString> result = TerminalKeys::encode(
        c.key, c.modifiers, QStringView(c.symbol.data(), qsizetype(c.symbol.size())), c.application);
    if (!c.expected) {
        EXPECT_FALSE(result.has_value()) << result->toStdString();
    } else {
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, QString::fromUtf16(c.expected->data(), qsizetype(c.expected->size())));
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeysTable,
    ::testing::Values(KeyCase {"Up", Qt::Key_Up, None, u"", false, u"\x1b[A"},
        KeyCase {"UpApplication", Qt::Key_Up, None, u"", true, u"\x1bOA"},
        KeyCase {"CtrlUp", Qt::Key_Up, Ctrl, u"", false, u"\x1b[1;5A"},
        KeyCase {"CtrlUpApplication", Qt::Key_Up, Ctrl, u"", true, u"\x1b[1;5A"},
        KeyCase {"ShiftAltRight", Qt::Key_Right, Shift | Alt, u"", false, u"\x1b[1;4C"},
        KeyCase {"MetaNotCounted", Qt::Key_Left, Qt::MetaModifier, u"", false, u"\x1b[D"},
        KeyCase {"KeypadDownNotCounted", Qt::Key_Down, Qt::KeypadModifier, u"", false, u"\x1b[B"},
        KeyCase {"Home", Qt::Key_Home, None, u"", false, u"\x1b[H"},
        KeyCase {"HomeApplication", Qt::Key_Home, None, u"", true, u"\x1bOH"},
        KeyCase {"ShiftEnd", Qt::Key_End, Shift, u"", false, u"\x1b[1;2F"},
        KeyCase {"F1", Qt::Key_F1, None, u"", false, u"\x1bOP"},
        KeyCase {"F4", Qt::Key_F4, None, u"", false, u"\x1bOS"},
        KeyCase {"CtrlF1", Qt::Key_F1, Ctrl, u"", false, u"\x1b[1;5P"},
        KeyCase {"F5", Qt::Key_F5, None, u"", false, u"\x1b[15~"},
        KeyCase {"F6", Qt::Key_F6, None, u"", false, u"\x1b[17~"},
        KeyCase {"F11", Qt::Key_F11, None, u"", false, u"\x1b[23~"},
        KeyCase {"ShiftF12", Qt::Key_F12, Shift, u"", false, u"\x1b[24;2~"},
        KeyCase {"Delete", Qt::Key_Delete, None, u"", false, u"\x1b[3~"},
        KeyCase {"CtrlDelete", Qt::Key_Delete, Ctrl, u"", false, u"\x1b[3;5~"},
        KeyCase {"Insert", Qt::Key_Insert, None, u"", false, u"\x1b[2~"},
        KeyCase {"PageUp", Qt::Key_PageUp, None, u"", false, u"\x1b[5~"},
        KeyCase {"PageDown", Qt::Key_PageDown, None, u"", false, u"\x1b[6~"},
        KeyCase {"Backspace", Qt::Key_Backspace, None, u"", false, u"\x7f"},
        KeyCase {"CtrlBackspace", Qt::Key_Backspace, Ctrl, u"", false, u"\x08"},
        KeyCase {"AltBackspace", Qt::Key_Backspace, Alt, u"", false, u"\x1b\x7f"},
        KeyCase {"ShiftTabAsBacktab", Qt::Key_Backtab, Shift, u"", false, u"\x1b[Z"},
        KeyCase {"ShiftTab", Qt::Key_Tab, Shift, u"", false, u"\x1b[Z"},
        KeyCase {"CtrlShiftTab", Qt::Key_Backtab, Ctrl | Shift, u"", false, u"\x1b[Z"},
        KeyCase {"Tab", Qt::Key_Tab, None, u"\t", false, u"\t"},
        KeyCase {"AltTab", Qt::Key_Tab, Alt, u"", false, u"\x1b\t"},
        KeyCase {"Enter", Qt::Key_Return, None, u"\r", false, u"\r"},
        KeyCase {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier, u"\r", false, u"\r"},
        KeyCase {"AltEnter", Qt::Key_Return, Alt, u"", false, u"\x1b\r"},
        KeyCase {"Escape", Qt::Key_Escape, None, u"", false, u"\x1b"},
        KeyCase {"AltEscapeNotPrefixed", Qt::Key_Escape, Alt, u"", false, u"\x1b"},
        KeyCase {"CtrlC", Qt::Key_C, Ctrl, u"c", false, u"\x03"},
        KeyCase {"CtrlA", Qt::Key_A, Ctrl, u"a", false, u"\x01"},
        KeyCase {"CtrlZ", Qt::Key_Z, Ctrl, u"z", false, u"\x1a"},
        KeyCase {"CtrlAltC", Qt::Key_C, Ctrl | Alt, u"c", false, u"\x1b\x03"},
        KeyCase {"CtrlAltQAsAltGrAt", Qt::Key_Q, Ctrl | Alt, u"@", false, std::nullopt},
        KeyCase {"CtrlAltDigitAsAltGr", Qt::Key_7, Ctrl | Alt, u"{", false, std::nullopt},
        KeyCase {"Ctrl2", Qt::Key_2, Ctrl, u"2", false, u"\0"sv},
        KeyCase {"CtrlSpace", Qt::Key_Space, Ctrl, u" ", false, u"\0"sv},
        KeyCase {"Ctrl3", Qt::Key_3, Ctrl, u"3", false, u"\x1b"},
        KeyCase {"CtrlOpenBracket", Qt::Key_BracketLeft, Ctrl, u"[", false, u"\x1b"},
        KeyCase {"CtrlBackslash", Qt::Key_Backslash, Ctrl, u"\\", false, u"\x1c"},
        KeyCase {"Ctrl5", Qt::Key_5, Ctrl, u"5", false, u"\x1d"},
        KeyCase {"Ctrl6", Qt::Key_6, Ctrl, u"6", false, u"\x1e"},
        KeyCase {"CtrlMinus", Qt::Key_Minus, Ctrl, u"-", false, u"\x1f"},
        KeyCase {"Ctrl8", Qt::Key_8, Ctrl, u"8", false, u"\x7f"},
        KeyCase {"CtrlQuestion", Qt::Key_Question, Ctrl | Shift, u"?", false, u"\x7f"},
        KeyCase {"CtrlCaret", Qt::Key_AsciiCircum, Ctrl | Shift, u"^", false, u"\x1e"},
        KeyCase {"CtrlUnderscore", Qt::Key_Underscore, Ctrl | Shift, u"_", false, u"\x1f"},
        KeyCase {"CtrlSlash", Qt::Key_Slash, Ctrl, u"/", false, std::nullopt},
        KeyCase {"CtrlKeypad2", Qt::Key_2, Ctrl | Qt::KeypadModifier, u"2", false, std::nullopt},
        KeyCase {"Ctrl9", Qt::Key_9, Ctrl, u"9", false, std::nullopt},
        KeyCase {"AltX", Qt::Key_X, Alt, u"x", false, u"\x1bx"},
        KeyCase {"AltShiftX", Qt::Key_X, Alt | Shift, u"X", false, u"\x1bX"},
        KeyCase {"AltWithoutSymbol", Qt::Key_Alt, Alt, u"", false, std::nullopt},
        KeyCase {"AltSurrogatePair", Qt::Key_unknown, Alt, u"\U0001F600", false, u"\x1b\U0001F600"},
        KeyCase {"PlainLetter", Qt::Key_X, None, u"x", false, std::nullopt},
        KeyCase {"ShiftLetter", Qt::Key_X, Shift, u"X", false, std::nullopt},
        KeyCase {"Digit", Qt::Key_5, None, u"5", false, std::nullopt},
        KeyCase {"KeypadDigit", Qt::Key_5, Qt::KeypadModifier, u"5", false, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST(TerminalKeys, SymbolStandsInForTheControlCharacterQtGivesWithCtrl)
{
    EXPECT_EQ(TerminalKeys::symbolOf(Qt::Key_C, QStringLiteral("\x03")), QStringLiteral("c"));
    EXPECT_EQ(TerminalKeys::symbolOf(Qt::Key_Question, QStringLiteral("\x7f")), QStringLiteral("?"));
    EXPECT_EQ(TerminalKeys::symbolOf(Qt::Key_X, QStringLiteral("X")), QStringLiteral("X"));
    EXPECT_EQ(TerminalKeys::symbolOf(Qt::Key_F5, QString()), QString());
    EXPECT_EQ(TerminalKeys::symbolOf(Qt::Key_Return, QStringLiteral("\r")), QString());
}

struct ColorCase {
    const char *name;
    TerminalColor color;
    bool bold;
    QRgb expected;
};

void PrintTo(const ColorCase &c, std::ostream *os)
{
    *os << c.name;
}

class TerminalPaletteTable : public ::testing::TestWithParam<ColorCase> { };

TEST_P(TerminalPaletteTable, ColorOf)
{
    const ColorCase &c = GetParam();
    const QColor color = TerminalPalette::colorOf(c.color, QColor(0x12, 0x34, 0x56), c.bold);
    EXPECT_EQ(color.rgba(), c.expected) << color.name(QColor::HexArgb).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Palette, TerminalPaletteTable,
    ::testing::Values(ColorCase {"Indexed1", TerminalColor::indexed(1), false, 0xFFCD3131},
        ColorCase {"Indexed1Bold", TerminalColor::indexed(1), true, 0xFFF14C4C},
        ColorCase {"Indexed9Bold", TerminalColor::indexed(9), true, 0xFFF14C4C},
        ColorCase {"Indexed8", TerminalColor::indexed(8), false, 0xFF666666},
        ColorCase {"Indexed15", TerminalColor::indexed(15), false, 0xFFE5E5E5},
        ColorCase {"Indexed196Bold", TerminalColor::indexed(196), true, 0xFFFF0000},
        ColorCase {"Rgb", TerminalColor::rgb(0x12, 0x34, 0x56), false, 0xFF123456},
        ColorCase {"RgbBold", TerminalColor::rgb(0x12, 0x34, 0x56), true, 0xFF123456},
        ColorCase {"DefaultIsTheCallers", TerminalColor(), false, 0xFF123456},
        ColorCase {"DefaultBoldIsTheCallers", TerminalColor(), true, 0xFF123456}),
    [](const ::testing::TestParamInfo<ColorCase> &info) { return std::string(info.param.name); });

TEST(TerminalPalette, IndexedCoversBaseCubeAndGreyRamp)
{
    const std::pair<int, QRgb> cases[]
        = {{-1, 0xFF000000}, {0, 0xFF000000}, {4, 0xFF2472C8}, {16, 0xFF000000}, {17, 0xFF00005F}, {196, 0xFFFF0000},
            {231, 0xFFFFFFFF}, {232, 0xFF080808}, {255, 0xFFEEEEEE}, {300, 0xFFEEEEEE}};
    for (const auto &[index, expected] : cases)
        EXPECT_EQ(TerminalPalette::indexed(index).rgba(), expected) << index;
}

} // namespace
