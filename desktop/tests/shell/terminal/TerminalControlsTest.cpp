#include "ScreenTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Tarnwick::Shell::Terminal;
using namespace Tarnwick::Shell::Terminal::Test;

namespace {

QStringList repliesOf(TerminalScreen &screen, const QString &text)
{
    QStringList replies;
    const auto id = screen.addReplyHandler([&](const QString &reply) { replies << reply; });
    screen.feed(text);
    screen.removeReplyHandler(id);
    return replies;
}

QString cursorOf(const TerminalScreen &screen)
{
    const TerminalSnapshot snapshot = screen.snapshot();
    return QStringLiteral("%1,%2").arg(snapshot.cursorRow()).arg(snapshot.cursorColumn());
}

} // namespace

TEST(TerminalControlsTest, Replies)
{
    const QString e(QChar(0x1B));
    const QString st = e + QLatin1Char('\\');
    struct Case {
        const char *name;
        QString input;
        QStringList expected;
    };
    const Case cases[] = {
        {"primary attributes", csi("c"), {e + "[?62;22c"}},
        {"primary attributes with 0", csi("0c"), {e + "[?62;22c"}},
        {"primary attributes with 1", csi("1c"), {}},
        {"secondary attributes", csi(">1c"), {e + "[>0;10;0c"}},
        {"secondary attributes bare", csi(">c"), {e + "[>0;10;0c"}},
        {"status", csi("5n"), {e + "[0n"}},
        {"other status", csi("7n"), {}},
        {"cursor position", csi("5;10H") + csi("6n"), {e + "[5;10R"}},
        {"cursor position in origin mode", csi("3;10r") + csi("?6h") + csi("3;10H") + csi("6n"), {e + "[3;10R"}},
        {"window size", csi("18t"), {e + "[8;32;120t"}},
        {"other window request", csi("14t"), {}},
        {"background by BEL", esc("]11;?\x07"), {e + "]11;rgb:1e1e/1e1e/1e1e" + st}},
        {"foreground by ST", esc("]10;?") + st, {e + "]10;rgb:cccc/cccc/cccc" + st}},
        {"colour set is ignored", esc("]11;#000000\x07"), {}},
        {"title is ignored", esc("]0;title\x07"), {}},
        {"osc without separator", esc("]11\x07"), {}},
        {"several in order", csi("5n") + csi("c"), {e + "[0n", e + "[?62;22c"}},
    };
    for (const Case &c : cases) {
        TerminalScreen screen(120, 32, 0);
        EXPECT_EQ(repliesOf(screen, c.input), c.expected) << c.name;
    }
}

TEST(TerminalControlsTest, RepliesOfOneFeedAreBounded)
{
    TerminalScreen screen(80, 24, 0);
    const QStringList replies = repliesOf(screen, csi(QStringLiteral("6n")).repeated(60000));
    qsizetype units = 0;
    for (const QString &reply : replies)
        units += reply.size();
    // A few hundred kilobytes at most; the first ones are kept.
    EXPECT_LE(units * qsizetype(sizeof(QChar)), 256 * 1024);
    EXPECT_GT(replies.size(), 1000);
    EXPECT_EQ(replies.front(), csi(QStringLiteral("1;1R")));
}

TEST(TerminalControlsTest, GraphicRenditions)
{
    const TerminalColor none;
    struct Case {
        const char *name;
        QString input;
        CellStyle expected;
    };
    const Case cases[] = {
        {"indexed clamped", csi("38;5;300m"), {TerminalColor::indexed(255), none, CellFlags::None}},
        {"colon rgb", csi("38:2:10:20:30m"), {TerminalColor::rgb(10, 20, 30), none, CellFlags::None}},
        {"colon rgb with colour space", csi("38:2:0:10:20:30m"),
            {TerminalColor::rgb(10, 20, 30), none, CellFlags::None}},
        {"colon rgb missing component", csi("48:2::10::30m"), {none, TerminalColor::rgb(10, 0, 30), CellFlags::None}},
        {"colon indexed", csi("48:5:300m"), {none, TerminalColor::indexed(255), CellFlags::None}},
        {"colon incomplete", csi("38:5m"), {}},
        {"semicolon rgb", csi("48;2;1;2;300m"), {none, TerminalColor::rgb(1, 2, 255), CellFlags::None}},
        {"semicolon indexed incomplete", csi("38;5m"), {}},
        {"semicolon rgb incomplete skips the rest", csi("38;2;10;20m"), {}},
        {"unknown colour form skips the rest", csi("38;7;1m"), {}},
        {"colour then more", csi("38;5;3;1m"), {TerminalColor::indexed(3), none, CellFlags::Bold}},
        {"two indexed", csi("48;5;7;38;5;300m"),
            {TerminalColor::indexed(255), TerminalColor::indexed(7), CellFlags::None}},
        {"two indexed, one empty", csi("38;5;;48;5;9m"),
            {TerminalColor::indexed(0), TerminalColor::indexed(9), CellFlags::None}},
        {"one background indexed", csi("31m") + csi("48;5;2m"),
            {TerminalColor::indexed(1), TerminalColor::indexed(2), CellFlags::None}},
        {"two rgb", csi("38;2;1;2;3;48;2;4;5;600m"),
            {TerminalColor::rgb(1, 2, 3), TerminalColor::rgb(4, 5, 255), CellFlags::None}},
        {"one rgb, the other kept", csi("44m") + csi("38;2;9;;7m"),
            {TerminalColor::rgb(9, 0, 7), TerminalColor::indexed(4), CellFlags::None}},
        {"indexed then rgb", csi("38;5;3;48;2;4;5;6m"),
            {TerminalColor::indexed(3), TerminalColor::rgb(4, 5, 6), CellFlags::None}},
        {"indexed then flags of the same count", csi("38;5;3;1;3;9m"),
            {TerminalColor::indexed(3), none, CellFlags::Bold | CellFlags::Italic | CellFlags::Strike}},
        {"rgb then an unknown colour form skips the rest", csi("38;2;1;2;3;48;7;1;2;3m"),
            {TerminalColor::rgb(1, 2, 3), none, CellFlags::None}},
        {"rgb count, other numbers", csi("1;38;2;1;2m"), {none, none, CellFlags::Bold}},
        {"underline off by sub-parameter", csi("4m") + csi("4:0m"), {}},
        {"underline style", csi("4:3m"), {none, none, CellFlags::Underline}},
        {"double underline", csi("21m"), {none, none, CellFlags::Underline}},
        {"unknown numbers stand alone", csi("58;5;3m"), {none, none, CellFlags::Blink | CellFlags::Italic}},
        {"all flags", csi("1;2;3;4;5;7;8;9m"),
            {none, none,
                CellFlags::Bold | CellFlags::Dim | CellFlags::Italic | CellFlags::Underline | CellFlags::Blink
                    | CellFlags::Inverse | CellFlags::Hidden | CellFlags::Strike}},
        {"flags removed", csi("1;2;3;4;5;7;8;9m") + csi("22;23;24;25;27;28;29m"), {}},
        {"each removal its own flags", csi("1;2;3;4;5;7;8;9m") + csi("23;25;26;28m"),
            {none, none,
                CellFlags::Bold | CellFlags::Dim | CellFlags::Underline | CellFlags::Inverse | CellFlags::Strike}},
        {"the other removals", csi("1;2;3;4;5;7;8;9m") + csi("22;24;27;29m"),
            {none, none, CellFlags::Italic | CellFlags::Blink | CellFlags::Hidden}},
        {"bright colours", csi("93;104m"), {TerminalColor::indexed(11), TerminalColor::indexed(12), CellFlags::None}},
        {"basic colours", csi("31;42m"), {TerminalColor::indexed(1), TerminalColor::indexed(2), CellFlags::None}},
        {"defaults", csi("31;42;1m") + csi("39;49m"), {none, none, CellFlags::Bold}},
        {"reset by 0", csi("31;1m") + csi("0m"), {}},
        {"reset between others", csi("31;44;3;0;1;32m"), {TerminalColor::indexed(2), none, CellFlags::Bold}},
        {"fonts change nothing", csi("1;10;15;20m"), {none, none, CellFlags::Bold}},
        {"double underline off by sub-parameter", csi("21m") + csi("21:0m"), {}},
        {"reset by nothing", csi("31;1m") + csi("m"), {}},
        {"reset by empty parameter", csi("31;1m") + csi(";m"), {}},
    };
    // Short input goes through the parser's state machine; padded with controls that do nothing,
    // each sequence is wholly in reach and read in one step.
    for (const Case &c : cases) {
        for (const int padding : {0, 64}) {
            TerminalScreen screen(10, 2, 0);
            screen.feed(c.input + QStringLiteral("x") + QString(padding, QChar(0)));
            EXPECT_EQ(cellAt(screen, 0, 0).style, c.expected) << c.name << (padding ? " (in reach)" : "") << ": "
                                                              << cellAt(screen, 0, 0).style.toString().toStdString();
        }
    }
}

TEST(TerminalControlsTest, CursorMovement)
{
    struct Case {
        const char *name;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"home", csi("5;5H") + csi("H"), "0,0"},
        {"zero parameters", csi("5;5H") + csi("0;0H"), "0,0"},
        {"position", csi("5;10H"), "4,9"},
        {"clamped", csi("99;999H"), "23,79"},
        {"origin mode clamps to the region", csi("6;11r") + csi("?6h") + csi("20H"), "10,0"},
        {"origin mode homes to the region", csi("6;11r") + csi("?6h"), "5,0"},
        {"origin mode off homes to 0", csi("6;11r") + csi("?6h") + csi("?6l"), "0,0"},
        {"up stops at the region top", csi("6;11r") + csi("8;1H") + csi("5A"), "5,0"},
        {"up from above the region", csi("6;11r") + csi("4;1H") + csi("5A"), "0,0"},
        {"down stops at the region bottom", csi("6;11r") + csi("8;1H") + csi("9B"), "10,0"},
        {"down from below the region", csi("6;11r") + csi("13;1H") + csi("50B"), "23,0"},
        {"forward and back", csi("1;10H") + csi("3C") + csi("5D"), "0,7"},
        {"back past 0", csi("1;3H") + csi("9D"), "0,0"},
        {"next line", csi("3;10H") + csi("2E"), "4,0"},
        {"previous line", csi("3;10H") + csi("2F"), "0,0"},
        {"column absolute", csi("3;10H") + csi("5G"), "2,4"},
        {"column absolute by backquote", csi("3;10H") + csi("5`"), "2,4"},
        {"row absolute", csi("3;10H") + csi("7d"), "6,9"},
        {"vertical relative", csi("3;10H") + csi("2e"), "4,9"},
        {"horizontal relative", csi("3;10H") + csi("2a"), "2,11"},
        {"tab", QStringLiteral("\t"), "0,8"},
        {"tab from a stop", csi("1;9H\t"), "0,16"},
        {"tab several", csi("3I"), "0,24"},
        {"tab to the last column", csi("1;75H\t\t"), "0,79"},
        {"back tab", csi("1;21H") + csi("Z"), "0,16"},
        {"back tab several", csi("1;21H") + csi("9Z"), "0,0"},
        {"cleared tab stops", csi("3g\t"), "0,79"},
        {"cleared one tab stop", csi("1;9H") + csi("g") + QStringLiteral("\r\t"), "0,16"},
        {"set tab stop", csi("1;4H") + esc(QStringLiteral("H")) + QStringLiteral("\r\t"), "0,3"},
        {"backspace", QStringLiteral("ab\b"), "0,1"},
        {"carriage return", QStringLiteral("ab\r"), "0,0"},
        {"line feed keeps the column", QStringLiteral("ab\n"), "1,2"},
        {"next line by escape", QStringLiteral("ab") + esc(QStringLiteral("E")), "1,0"},
        {"reverse index", QStringLiteral("\n\nab") + esc(QStringLiteral("M")), "1,2"},
        {"saved and restored", csi("5;6H") + esc(QStringLiteral("7")) + csi("H") + esc(QStringLiteral("8")), "4,5"},
        {"restore without save", csi("5;6H") + esc(QStringLiteral("8")), "0,0"},
        {"scoped save and restore", csi("5;6H") + csi("s") + csi("H") + csi("u"), "4,5"},
        {"region homes the cursor", csi("5;6H") + csi("3;9r"), "0,0"},
        {"reversed region is ignored", csi("5;6H") + csi("2;1r"), "4,5"},
    };
    for (const Case &c : cases) {
        TerminalScreen screen(80, 24, 0);
        screen.feed(c.input);
        EXPECT_EQ(cursorOf(screen), c.expected) << c.name;
    }
}

TEST(TerminalControlsTest, PendingWrapAfterRestoreAndMoves)
{
    TerminalScreen screen(5, 3, 0);
    screen.feed(QStringLiteral("abcde") + esc(QStringLiteral("7")) + csi("H") + esc(QStringLiteral("8")) + "f");
    EXPECT_EQ(row(screen, 1), QStringLiteral("f    "));
    EXPECT_TRUE(screen.snapshot().line(0).wrapped());

    TerminalScreen moved(5, 3, 0);
    moved.feed(QStringLiteral("abcde") + csi("5G") + "f");
    EXPECT_EQ(row(moved, 0), QStringLiteral("abcdf"));
}

TEST(TerminalControlsTest, RestoreBringsBackStyleAndCharacterSets)
{
    TerminalScreen screen(10, 3, 0);
    screen.feed(csi("1;31m") + esc(QStringLiteral("(0")) + esc(QStringLiteral("7")) + csi("0m")
        + esc(QStringLiteral("(B")) + esc(QStringLiteral("8")) + "q");
    EXPECT_EQ(row(screen, 0).left(1), QStringLiteral("\u2500"));
    EXPECT_EQ(cellAt(screen, 0, 0).style, (CellStyle {TerminalColor::indexed(1), {}, CellFlags::Bold}));
}

TEST(TerminalControlsTest, AlternateScreen)
{
    TerminalScreen screen(10, 4, 100);
    screen.feed(QStringLiteral("main") + csi("2;3H") + csi("?1049h"));
    EXPECT_TRUE(screen.alternateScreen());
    EXPECT_EQ(cursorOf(screen), QStringLiteral("1,2"));
    EXPECT_EQ(row(screen, 0), QStringLiteral("          "));
    screen.feed(QStringLiteral("alt") + csi("4;4H"));
    screen.feed(csi("?1049l"));
    EXPECT_FALSE(screen.alternateScreen());
    EXPECT_EQ(row(screen, 0).trimmed(), QStringLiteral("main"));
    EXPECT_EQ(cursorOf(screen), QStringLiteral("1,2"));
    screen.feed(csi("3;3H") + csi("?1049l"));
    EXPECT_EQ(cursorOf(screen), QStringLiteral("2,2"));

    // 47 keeps the alternate content; 1047 clears it when leaving.
    screen.feed(csi("?47h") + QStringLiteral("kept") + csi("?47l") + csi("?47h"));
    EXPECT_EQ(row(screen, 0).trimmed(), QString());
    EXPECT_EQ(row(screen, 2).trimmed(), QStringLiteral("kept"));
    screen.feed(csi("?47l") + csi("?1047h"));
    EXPECT_EQ(row(screen, 2).trimmed(), QString());
    screen.feed(QStringLiteral("x") + csi("?1047l") + csi("?47h"));
    EXPECT_EQ(row(screen, 2).trimmed(), QString());
}

TEST(TerminalControlsTest, ModesVisibleWithoutTheLock)
{
    TerminalScreen screen(10, 4, 0);
    screen.feed(csi("?1;2004;1006;1002h"));
    EXPECT_TRUE(screen.applicationCursorKeys());
    EXPECT_TRUE(screen.bracketedPaste());
    EXPECT_TRUE(screen.sgrMouse());
    EXPECT_EQ(screen.mouseMode(), 2);
    screen.feed(csi("?1000h") + csi("?1003l"));
    EXPECT_EQ(screen.mouseMode(), 0);
    screen.feed(csi("?25l"));
    EXPECT_FALSE(screen.snapshot().cursorVisible());
    screen.feed(csi("!p"));
    EXPECT_FALSE(screen.applicationCursorKeys());
    EXPECT_FALSE(screen.bracketedPaste());
    EXPECT_TRUE(screen.sgrMouse());
    EXPECT_TRUE(screen.snapshot().cursorVisible());
    screen.feed(csi("?1003h") + esc(QStringLiteral("c")));
    EXPECT_EQ(screen.mouseMode(), 0);
    EXPECT_FALSE(screen.sgrMouse());
}

TEST(TerminalControlsTest, ErasingUsesTheEraseStyle)
{
    const CellStyle erase {TerminalColor(), TerminalColor::indexed(4), CellFlags::None};
    struct Case {
        const char *name;
        QString input;
        QString row0;
        QString row1;
        int scrollback;
    };
    const QString fill = QStringLiteral("abcdefghij") + QStringLiteral("klmnopqrst") + csi("1;5H") + csi("1;44m");
    const Case cases[] = {
        {"line to end", fill + csi("K"), "abcd      ", "klmnopqrst", 0},
        {"line to cursor", fill + csi("1K"), "     fghij", "klmnopqrst", 0},
        {"whole line", fill + csi("2K"), "          ", "klmnopqrst", 0},
        {"display to end", fill + csi("J"), "abcd      ", "          ", 0},
        {"display to cursor", fill + csi("2;3H") + csi("1J"), "          ", "   nopqrst", 0},
        {"whole display", fill + csi("2J"), "          ", "          ", 0},
        {"characters", fill + csi("3X"), "abcd   hij", "klmnopqrst", 0},
        {"characters past the end", fill + csi("99X"), "abcd      ", "klmnopqrst", 0},
        {"insert cells", fill + csi("2@"), "abcd  efgh", "klmnopqrst", 0},
        {"delete cells", fill + csi("2P"), "abcdghij  ", "klmnopqrst", 0},
        {"insert line", fill + csi("L"), "          ", "abcdefghij", 0},
        {"delete line", fill + csi("M"), "klmnopqrst", "          ", 0},
        {"scroll up feeds the scrollback", fill + csi("S"), "klmnopqrst", "          ", 1},
        {"scroll down", fill + csi("T"), "          ", "abcdefghij", 0},
        {"scroll down with two parameters", fill + csi("1;2T"), "abcdefghij", "klmnopqrst", 0},
    };
    for (const Case &c : cases) {
        TerminalScreen screen(10, 2, 10);
        screen.feed(c.input);
        EXPECT_EQ(row(screen, 0), c.row0) << c.name;
        EXPECT_EQ(row(screen, 1), c.row1) << c.name;
        const TerminalSnapshot snapshot = screen.snapshot();
        for (int r = 0; r < 2; ++r) {
            for (int col = 0; col < 10; ++col) {
                const TerminalCell &cell = snapshot.line(r).cells()[std::size_t(col)];
                if (cell.isBlank())
                    EXPECT_EQ(cell.style, erase) << c.name << " at " << r << "," << col;
            }
        }
        EXPECT_EQ(screen.scrollbackCount(), c.scrollback) << c.name;
    }
}

TEST(TerminalControlsTest, ErasingSplitsWideCharacters)
{
    const QString wide(QChar(0x4E00));
    TerminalScreen screen(8, 2, 0);
    screen.feed(wide + wide + wide + csi("1;4H") + csi("2X"));
    EXPECT_EQ(row(screen, 0), QStringLiteral("\u4E00      "));
    TerminalScreen deleting(8, 2, 0);
    deleting.feed(wide + wide + QStringLiteral("ab") + csi("1;2H") + csi("P"));
    EXPECT_EQ(row(deleting, 0), QStringLiteral(" \u4E00ab   "));
    TerminalScreen inserting(6, 2, 0);
    inserting.feed(QStringLiteral("ab") + wide + wide + csi("1;1H") + csi("2@"));
    EXPECT_EQ(row(inserting, 0), QStringLiteral("  ab\u4E00"));
    EXPECT_EQ(cellAt(inserting, 0, 5).width(), 0);
    inserting.feed(csi("@"));
    EXPECT_EQ(row(inserting, 0), QStringLiteral("   ab "));
}

TEST(TerminalControlsTest, RepeatingIsPrintingTheCharacterThatOften)
{
    const QString wide(QChar(0x4E00));
    struct Case {
        const char *name;
        QString before;
        QString character;
        int count;
    };
    const Case cases[] = {
        {"within the row", QString(), QStringLiteral("x"), 5},
        {"wrapping and scrolling", QStringLiteral("\r\n\r\nab"), QStringLiteral("x"), 45},
        {"more than the screen holds", QStringLiteral("abc"), QStringLiteral("x"), 99999},
        {"autowrap off", csi("?7l") + QStringLiteral("ab"), QStringLiteral("x"), 40},
        {"insert mode over a row of text", QStringLiteral("0123456789\r\n0123456789") + csi("2;3H") + csi("4h"),
            QStringLiteral("x"), 23},
        {"insert mode, more than the screen", QStringLiteral("0123\u4E00456789") + csi("1;6H") + csi("4h"),
            QStringLiteral("x"), 99999},
        {"insert mode, autowrap off", csi("?7l") + csi("4h") + QStringLiteral("0123456789") + csi("1;3H"),
            QStringLiteral("x"), 30},
        {"wide", QStringLiteral("a"), wide, 17},
        {"wide, more than the screen", QStringLiteral("a"), wide, 99999},
        {"wide, autowrap off", csi("?7l") + QStringLiteral("a"), wide, 17},
        {"wide in insert mode", QStringLiteral("0123456789") + csi("1;2H") + csi("4h"), wide, 7},
        {"over wide characters", wide + wide + wide + wide + QStringLiteral("\r") + csi("C"), QStringLiteral("x"), 6},
        {"wide over wide characters", QStringLiteral("a") + wide + wide + wide + QStringLiteral("\r"), wide, 3},
        {"inside a region", QStringLiteral("top") + csi("2;3r") + csi("3;9H"), QStringLiteral("x"), 25},
        {"line drawing applies", esc(QStringLiteral("(0")), QStringLiteral("q"), 12},
        {"with a style", csi("1;31;42m"), QStringLiteral("x"), 14},
    };
    for (const Case &c : cases) {
        // The sequence repeats the character count - 1 times, at most columns x rows of them.
        const int bounded = 1 + std::min(c.count - 1, 10 * 4);
        TerminalScreen repeated(10, 4, 20);
        repeated.feed(c.before + c.character + csi(QString::number(c.count - 1) + QLatin1Char('b')));
        TerminalScreen printed(10, 4, 20);
        printed.feed(c.before + c.character.repeated(bounded));
        EXPECT_EQ(dump(repeated), dump(printed)) << c.name;
        EXPECT_TRUE(wideCharactersWhole(repeated)) << c.name;
    }
}

TEST(TerminalControlsTest, HugeCountsDoNoMoreThanTheScreenHolds)
{
    // A count past the screen's size gives the screen that the largest count that still matters
    // gives; every one of these sequences, however often, is work of the screen's size.
    struct Case {
        QString final;
        int bound;
    };
    constexpr int columns = 400, rows = 100;
    const Case cases[] = {
        {QStringLiteral("b"), columns * rows},
        {QStringLiteral("@"), columns},
        {QStringLiteral("P"), columns},
        {QStringLiteral("X"), columns},
        {QStringLiteral("L"), rows},
        {QStringLiteral("M"), rows},
        {QStringLiteral("S"), rows},
        {QStringLiteral("T"), rows},
        {QStringLiteral("I"), columns},
        {QStringLiteral("Z"), columns},
        {QStringLiteral("C"), columns},
        {QStringLiteral("D"), columns},
        {QStringLiteral("A"), rows},
        {QStringLiteral("B"), rows},
        {QStringLiteral("E"), rows},
        {QStringLiteral("F"), rows},
    };
    const QString setups[] = {
        QString(),
        csi("4h"),
        csi("4h") + QStringLiteral("\u4E00"),
        csi("?7l") + csi("4h"),
        csi("10;90r") + csi("50;200H"),
    };
    for (const QString &setup : setups) {
        for (const Case &c : cases) {
            QString huge = setup;
            QString bounded = setup;
            for (int i = 0; i < 4; ++i) {
                const QString text = QStringLiteral("line %1 \u4E00 ").arg(i);
                huge += text + csi(QStringLiteral("99999") + c.final);
                bounded += text + csi(QString::number(c.bound) + c.final);
            }
            TerminalScreen hugeScreen(columns, rows, 200);
            hugeScreen.feed(huge);
            TerminalScreen boundedScreen(columns, rows, 200);
            boundedScreen.feed(bounded);
            ASSERT_TRUE(sameScreen(hugeScreen, boundedScreen)) << c.final.toStdString() << " after " << setup.toStdString();
        }
    }
}

TEST(TerminalControlsTest, InsertingOrDeletingInsideAWideCharacterBlanksBothHalves)
{
    const QString wide(QChar(0x4E00));
    const RowCase cases[] = {
        {"insert at the right half", QStringLiteral("AB") + wide + csi("1;4H") + csi("@") + QStringLiteral("XY"),
            QStringLiteral("AB XY   ")},
        {"insert at the left half moves it whole", QStringLiteral("AB") + wide + csi("1;3H") + csi("@"),
            QStringLiteral("AB \u4E00   ")},
        {"insert mode at the right half", QStringLiteral("AB") + wide + csi("1;4H") + csi("4h") + QStringLiteral("XY"),
            QStringLiteral("AB XY   ")},
        {"delete at the right half", QStringLiteral("AB") + wide + QStringLiteral("CD") + csi("1;4H") + csi("P"),
            QStringLiteral("AB CD   ")},
        {"delete at the left half", QStringLiteral("AB") + wide + QStringLiteral("CD") + csi("1;3H") + csi("P"),
            QStringLiteral("AB CD   ")},
        {"wide wrapping from the right half of another", QStringLiteral("ABCDEF") + wide + csi("1;8H") + wide,
            QStringLiteral("ABCDEF  ")},
    };
    for (const RowCase &c : cases) {
        // The same output printed run by run and, with line drawing selected (which leaves these
        // letters alone), character by character.
        TerminalScreen runs(8, 2, 0);
        runs.feed(c.input);
        TerminalScreen single(8, 2, 0);
        single.feed(esc(QStringLiteral("(0")) + c.input);
        EXPECT_EQ(row(runs, 0), c.expected) << c.name;
        EXPECT_EQ(dump(single), dump(runs)) << c.name;
        EXPECT_TRUE(wideCharactersWhole(runs)) << c.name;
    }
}

TEST(TerminalControlsTest, EraseScrollbackAndAlignment)
{
    TerminalScreen screen(4, 2, 10);
    screen.feed(QStringLiteral("1\r\n2\r\n3\r\n4") + csi("?1049h") + csi("3J"));
    EXPECT_EQ(screen.scrollbackCount(), 0);
    screen.feed(csi("?1049l"));
    EXPECT_EQ(screen.scrollbackCount(), 0);
    EXPECT_EQ(row(screen, 0).trimmed(), QStringLiteral("3"));

    screen.feed(csi("2;3H") + esc(QStringLiteral("#8")));
    EXPECT_EQ(row(screen, 0), QStringLiteral("EEEE"));
    EXPECT_EQ(row(screen, 1), QStringLiteral("EEEE"));
    EXPECT_EQ(cursorOf(screen), QStringLiteral("1,2"));
}

TEST(TerminalControlsTest, Resets)
{
    TerminalScreen screen(10, 3, 10);
    screen.feed(QStringLiteral("a\r\nb\r\nc\r\nd") + csi("2;2r") + csi("31m") + csi("?7l") + csi("4h") + csi("3;4H")
        + csi("!p") + QStringLiteral("xy"));
    EXPECT_EQ(row(screen, 2), QStringLiteral("d  xy     "));
    EXPECT_EQ(cellAt(screen, 2, 3).style, CellStyle {});
    screen.feed(QStringLiteral("0123456789z"));
    EXPECT_EQ(screen.scrollbackCount(), 2);

    screen.feed(csi("?1049h") + esc(QStringLiteral("c")));
    EXPECT_FALSE(screen.alternateScreen());
    EXPECT_EQ(screen.scrollbackCount(), 2);
    EXPECT_EQ(cursorOf(screen), QStringLiteral("0,0"));
    EXPECT_EQ(row(screen, 0), QStringLiteral("          "));
    screen.feed(esc(QStringLiteral("8")) + QStringLiteral("\t"));
    EXPECT_EQ(cursorOf(screen), QStringLiteral("0,8"));
}

TEST(TerminalControlsTest, RepeatsTheLastCharacter)
{
    TerminalScreen screen(80, 24, 0);
    screen.feed(QStringLiteral("x") + csi("10b"));
    EXPECT_EQ(row(screen, 0).trimmed(), QString(11, QLatin1Char('x')));

    TerminalScreen bounded(10, 3, 100);
    int changed = 0;
    bounded.addChangedHandler([&] { ++changed; });
    bounded.feed(QStringLiteral("y") + csi("99999b"));
    // Columns x rows repetitions: one more than the screen holds, so one line scrolls off.
    EXPECT_EQ(bounded.scrollbackCount(), 1);
    EXPECT_EQ(cursorOf(bounded), QStringLiteral("2,1"));
    EXPECT_EQ(changed, 1);

    TerminalScreen nothing(10, 3, 0);
    nothing.feed(csi("3b"));
    EXPECT_EQ(cursorOf(nothing), QStringLiteral("0,3"));
}
