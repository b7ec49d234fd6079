#include "ScreenTestSupport.h"

#include <QRandomGenerator>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace Tarnwick::Shell::Terminal;
using namespace Tarnwick::Shell::Terminal::Test;

namespace {

QString letters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u'a' + i % 26);
    return text;
}

} // namespace

TEST(TerminalScreenTest, WrapsOnlyWhenTheNextCharacterArrives)
{
    TerminalScreen screen(80, 24, 100);
    screen.feed(letters(80));
    TerminalSnapshot snapshot = screen.snapshot();
    EXPECT_EQ(snapshot.cursorColumn(), 79);
    EXPECT_EQ(snapshot.cursorRow(), 0);
    EXPECT_FALSE(snapshot.line(0).wrapped());

    screen.feed(QStringLiteral("Z"));
    snapshot = screen.snapshot();
    EXPECT_TRUE(snapshot.line(0).wrapped());
    EXPECT_EQ(snapshot.line(1).cellText(0), QStringLiteral("Z"));
    EXPECT_EQ(snapshot.cursorRow(), 1);
    EXPECT_EQ(snapshot.cursorColumn(), 1);

    TerminalScreen noWrap(80, 24, 100);
    noWrap.feed(csi("?7l") + letters(80) + QStringLiteral("XYZ"));
    EXPECT_EQ(row(noWrap, 0).right(2), QStringLiteral("aZ"));
    EXPECT_EQ(noWrap.snapshot().cursorColumn(), 79);
    EXPECT_EQ(noWrap.snapshot().cursorRow(), 0);
}

TEST(TerminalScreenTest, WideCharactersAtTheEdge)
{
    const QString wide(QChar(0x4E00));
    TerminalScreen screen(10, 3, 0);
    screen.feed(letters(9) + wide);
    EXPECT_EQ(row(screen, 0), QStringLiteral("abcdefghi "));
    EXPECT_TRUE(screen.snapshot().line(0).wrapped());
    EXPECT_EQ(cellAt(screen, 1, 0).width(), 2);
    EXPECT_EQ(cellAt(screen, 1, 1).width(), 0);
    EXPECT_EQ(screen.snapshot().cursorColumn(), 2);

    TerminalScreen noWrap(10, 3, 0);
    noWrap.feed(csi("?7l") + letters(9) + wide);
    EXPECT_EQ(row(noWrap, 0), QStringLiteral("abcdefghi "));
    EXPECT_EQ(row(noWrap, 1), QStringLiteral("          "));
}

TEST(TerminalScreenTest, OverwritingHalfOfAWideCharacterBlanksTheOther)
{
    const QString wide(QChar(0x4E00));
    const RowCase cases[] = {
        {"over the right half", wide + wide + QStringLiteral("\r") + csi("Cx"), QStringLiteral(" x\u4E00  ")},
        {"over the left half", wide + QStringLiteral("\rx"), QStringLiteral("x     ")},
        {"ascii run across two", wide + wide + QStringLiteral("\r") + csi("2Cab"), QStringLiteral("\u4E00ab  ")},
        {"ascii run ending on a left half", wide + wide + QStringLiteral("\r") + csi("Cab"), QStringLiteral(" ab   ")},
        {"wide over the right half", QStringLiteral("ab") + wide + QStringLiteral("\r") + csi("3C") + wide,
            QStringLiteral("ab \u4E00 ")},
    };
    for (const RowCase &c : cases) {
        TerminalScreen screen(6, 2, 0);
        screen.feed(c.input);
        EXPECT_EQ(row(screen, 0), c.expected) << c.name;
        EXPECT_TRUE(wideCharactersWhole(screen)) << c.name;
    }
}

TEST(TerminalScreenTest, JoinsZeroWidthMarks)
{
    TerminalScreen screen(10, 3, 0);
    screen.feed(QStringLiteral("e\u0301"));
    EXPECT_EQ(screen.snapshot().line(0).cellText(0), QStringLiteral("e\u0301"));
    EXPECT_EQ(screen.snapshot().cursorColumn(), 1);

    screen.feed(QStringLiteral("\r\n\u0301"));
    EXPECT_EQ(row(screen, 1), QStringLiteral("          "));

    screen.feed(QStringLiteral("\u4E00\u0301"));
    EXPECT_EQ(screen.snapshot().line(1).cellText(0), QStringLiteral("\u4E00\u0301"));

    // With pending wrap the mark joins the last column; marks stop at the cap.
    TerminalScreen edge(4, 2, 0);
    edge.feed(QStringLiteral("abcd") + QString(40, QChar(0x301)));
    EXPECT_EQ(edge.snapshot().line(0).cellText(3), QStringLiteral("d") + QString(32, QChar(0x301)));
}

TEST(TerminalScreenTest, LineDrawingCharacterSets)
{
    TerminalScreen screen(10, 2, 0);
    screen.feed(esc(QStringLiteral("(0")) + QStringLiteral("lqk\x0Eq\x0Fq") + esc(QStringLiteral("(B")) + "q");
    EXPECT_EQ(row(screen, 0).left(6), QStringLiteral("\u250C\u2500\u2510q\u2500q"));

    TerminalScreen g1(10, 2, 0);
    g1.feed(esc(QStringLiteral(")0")) + QStringLiteral("q\x0Eq\x0Fq"));
    EXPECT_EQ(row(g1, 0).left(3), QStringLiteral("q\u2500q"));
}

TEST(TerminalScreenTest, ScrollingFeedsTheScrollbackOnlyFromTheTop)
{
    struct Case {
        const char *name;
        QString region;
        int expected;
    };
    const Case cases[] = {
        {"full region", QString(), 1},
        {"region 5..10", csi("6;11r"), 0},
        {"region 0..10", csi("1;11r"), 1},
    };
    for (const Case &c : cases) {
        TerminalScreen screen(10, 24, 100);
        screen.feed(QStringLiteral("top") + c.region + csi("11;1H") + csi("24;1H") + "\n");
        if (!c.region.isEmpty())
            screen.feed(csi("11;1H\n"));
        EXPECT_EQ(screen.scrollbackCount(), c.expected) << c.name;
        if (c.expected)
            EXPECT_EQ(screen.text(0, 0, 0, 9), QStringLiteral("top")) << c.name;
    }

    TerminalScreen alternate(10, 5, 100);
    alternate.feed(csi("?1049h") + QString(20, QLatin1Char('\n')));
    EXPECT_EQ(alternate.scrollbackCount(), 0);
    alternate.feed(csi("?1049l"));
    EXPECT_EQ(alternate.scrollbackCount(), 0);
}

TEST(TerminalScreenTest, ScrollbackRingDropsTheOldestLine)
{
    TerminalScreen screen(10, 1, 3000);
    QString text;
    for (int i = 0; i < 3002; ++i)
        text += QString::number(i) + QStringLiteral("\r\n");
    screen.feed(text);
    EXPECT_EQ(screen.scrollbackCount(), 3000);
    EXPECT_EQ(screen.text(0, 0, 0, 9), QStringLiteral("2"));
    EXPECT_EQ(screen.text(2999, 0, 2999, 9), QStringLiteral("3001"));

    TerminalScreen none(10, 2, 0);
    none.feed(QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(none.scrollbackCount(), 0);
    EXPECT_EQ(row(none, 0).trimmed(), QStringLiteral("b"));
}

TEST(TerminalScreenTest, DroppedLinesCountWhatLeavesTheScrollback)
{
    // Dropped lines plus the cursor's absolute row only grow as output arrives.
    TerminalScreen screen(10, 2, 3);
    screen.feed(QStringLiteral("1\r\n2\r\n3\r\n4"));
    EXPECT_EQ(screen.droppedLines(), 0);
    EXPECT_EQ(screen.scrollbackCount(), 2);
    screen.feed(QStringLiteral("\r\n5\r\n6\r\n7"));
    EXPECT_EQ(screen.scrollbackCount(), 3);
    EXPECT_EQ(screen.droppedLines(), 2);
    EXPECT_EQ(screen.text(0, 0, 0, 9), QStringLiteral("3"));
    screen.feed(QStringLiteral("\x1b[3J")); // the scrollback erased
    EXPECT_EQ(screen.scrollbackCount(), 0);
    EXPECT_EQ(screen.droppedLines(), 5);

    TerminalScreen none(10, 1, 0);
    none.feed(QStringLiteral("a\r\nb\r\nc"));
    EXPECT_EQ(none.droppedLines(), 2);
}

TEST(TerminalScreenTest, TextJoinsWrappedRows)
{
    TerminalScreen screen(5, 4, 10);
    screen.feed(QStringLiteral("abc  de\r\nxy   \r\nlast"));
    EXPECT_EQ(screen.text(0, 0, 3, 4), QStringLiteral("abc  de\nxy\nlast"));
    EXPECT_EQ(screen.text(3, 4, 0, 0), QStringLiteral("abc  de\nxy\nlast"));
    EXPECT_EQ(screen.text(0, 1, 0, 2), QStringLiteral("bc"));
    EXPECT_EQ(screen.text(1, 0, 1, 0), QStringLiteral("d"));
    EXPECT_EQ(screen.text(-5, 0, 100, 100), QStringLiteral("abc  de\nxy\nlast\n"));
    EXPECT_EQ(screen.text(INT_MIN, INT_MIN, INT_MAX, INT_MAX), QStringLiteral("abc  de\nxy\nlast\n"));
}

TEST(TerminalScreenTest, ResizeShrinksAndGrows)
{
    auto numbered = [](int rows) {
        QString text;
        for (int i = 0; i < rows; ++i)
            text += (i ? QStringLiteral("\r\n") : QString()) + QStringLiteral("row%1").arg(i);
        return text;
    };
    TerminalScreen screen(20, 24, 100);
    screen.feed(numbered(24));
    screen.resize(20, 20);
    EXPECT_EQ(screen.scrollbackCount(), 4);
    EXPECT_EQ(screen.snapshot().cursorRow(), 19);
    EXPECT_EQ(row(screen, 0).trimmed(), QStringLiteral("row4"));

    screen.resize(20, 24);
    EXPECT_EQ(screen.scrollbackCount(), 0);
    EXPECT_EQ(row(screen, 0).trimmed(), QStringLiteral("row0"));
    EXPECT_EQ(screen.snapshot().cursorRow(), 23);

    TerminalScreen upper(20, 24, 100);
    upper.feed(numbered(6));
    upper.resize(20, 20);
    EXPECT_EQ(upper.scrollbackCount(), 0);
    EXPECT_EQ(upper.snapshot().cursorRow(), 5);
    EXPECT_EQ(row(upper, 0).trimmed(), QStringLiteral("row0"));

    // Narrower cuts (a cut wide character becomes a blank), wider pads; lines are not rewrapped.
    TerminalScreen cut(6, 2, 10);
    cut.feed(QStringLiteral("abcd\u4E00"));
    cut.resize(5, 2);
    EXPECT_EQ(row(cut, 0), QStringLiteral("abcd "));
    EXPECT_EQ(cut.snapshot().cursorColumn(), 4);
    cut.resize(8, 2);
    EXPECT_EQ(row(cut, 0), QStringLiteral("abcd    "));
    EXPECT_EQ(cut.columns(), 8);
}

TEST(TerminalScreenTest, ResizeOnTheAlternateScreenMovesTheSavedMainCursor)
{
    TerminalScreen screen(10, 10, 100);
    screen.feed(csi("10;3H") + csi("?1049h") + csi("2;2H"));
    screen.resize(10, 6);
    EXPECT_EQ(screen.snapshot().cursorRow(), 1);
    EXPECT_EQ(screen.scrollbackCount(), 0);
    screen.feed(csi("?1049l"));
    EXPECT_EQ(screen.scrollbackCount(), 4);
    EXPECT_EQ(screen.snapshot().cursorRow(), 5);
    EXPECT_EQ(screen.snapshot().cursorColumn(), 2);
}

TEST(TerminalScreenTest, ResizeEvents)
{
    TerminalScreen screen(10, 5, 0);
    int changed = 0;
    screen.addChangedHandler([&] { ++changed; });
    screen.addReplyHandler([&](const QString &) { ADD_FAILURE() << "resize never replies"; });
    screen.resize(10, 5);
    EXPECT_EQ(changed, 0);
    screen.resize(1, 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(screen.columns(), 2);
    EXPECT_EQ(screen.rows(), 1);

    TerminalScreen tiny(-4, -3, -1);
    EXPECT_EQ(tiny.columns(), 2);
    EXPECT_EQ(tiny.rows(), 1);
}

TEST(TerminalScreenTest, RepliesComeBeforeChangedAndOutsideTheLock)
{
    TerminalScreen screen(20, 5, 0);
    QStringList order;
    screen.addReplyHandler([&](const QString &text) {
        // A handler may call back into the screen: the lock is released.
        order << QStringLiteral("reply ") + text.mid(1) + QString::number(screen.snapshot().cursorColumn());
    });
    const auto changedId = screen.addChangedHandler([&] { order << QStringLiteral("changed"); });
    screen.feed(QStringLiteral("ab") + csi("6n") + csi("5n"));
    EXPECT_EQ(order, QStringList({"reply [1;3R2", "reply [0n2", "changed"}));

    order.clear();
    screen.feed(QString());
    EXPECT_EQ(order, QStringList({"changed"}));

    screen.removeChangedHandler(changedId);
    order.clear();
    screen.feed(QStringLiteral("x"));
    EXPECT_TRUE(order.isEmpty());
}

TEST(TerminalScreenTest, SnapshotsAreImmutableAndClampTheOffset)
{
    TerminalScreen screen(10, 4, 100);
    screen.feed(QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7"));
    ASSERT_EQ(screen.scrollbackCount(), 3);
    const TerminalSnapshot live = screen.snapshot();
    EXPECT_EQ(live.cursorRow(), 3);
    EXPECT_TRUE(live.cursorVisible());

    const TerminalSnapshot back = screen.snapshot(5);
    EXPECT_EQ(back.scrollOffset(), 3);
    EXPECT_EQ(back.cursorRow(), 6);
    EXPECT_FALSE(back.cursorVisible());
    EXPECT_EQ(back.line(0).text(0, 1), QStringLiteral("1"));
    EXPECT_EQ(screen.snapshot(1).cursorRow(), 4);
    EXPECT_EQ(screen.snapshot(-2).scrollOffset(), 0);

    screen.feed(csi("2J") + QStringLiteral("changed"));
    EXPECT_EQ(live.line(3).text(0, 1), QStringLiteral("7"));
    EXPECT_EQ(live, live);
    EXPECT_FALSE(live == screen.snapshot());

    screen.feed(csi("?1049h"));
    const TerminalSnapshot alternate = screen.snapshot(2);
    EXPECT_EQ(alternate.scrollOffset(), 0);
    EXPECT_EQ(alternate.scrollbackCount(), 0);
    EXPECT_TRUE(alternate.alternateScreen());
}

TEST(TerminalScreenTest, ScrollbackLinesKeepTheirWidth)
{
    TerminalScreen screen(8, 2, 10);
    screen.feed(QStringLiteral("12345678\r\nb\r\nc"));
    screen.resize(4, 2);
    const TerminalSnapshot snapshot = screen.snapshot(1);
    EXPECT_EQ(snapshot.columns(), 4);
    EXPECT_EQ(snapshot.line(0).columnCount(), 8);
    EXPECT_EQ(snapshot.line(1).columnCount(), 4);
}

TEST(TerminalScreenTest, SplittingTheOutputAnywhereGivesTheSameScreen)
{
    const QString corpus = QStringLiteral("plain text that wraps around the edge\r\n") + csi("1;31;48;5;200m")
        + QStringLiteral("red\u4E00\u4E01e\u0301") + QChar(0xD83D) + QChar(0xDE00) + csi("0m") + csi("3;5r")
        + csi("5;1H\n\n\n") + esc(QStringLiteral("(0")) + QStringLiteral("lqqk") + esc(QStringLiteral("(B"))
        + csi("?1049h") + QStringLiteral("alt") + csi("2J") + csi("?1049l") + csi("4h") + QStringLiteral("ins")
        + csi("4l") + esc(QStringLiteral("]0;title\x07")) + csi("10b") + csi("r") + csi("H") + csi("2P") + csi("3@")
        + csi("K") + esc(QStringLiteral("M")) + QStringLiteral("end\x08\x08\t!");
    TerminalScreen whole(16, 6, 20);
    whole.feed(corpus);
    const QString expected = dump(whole);

    for (int split = 1; split < corpus.size(); ++split) {
        TerminalScreen screen(16, 6, 20);
        screen.feed(QStringView(corpus).left(split));
        screen.feed(QStringView(corpus).mid(split));
        ASSERT_EQ(dump(screen), expected) << "split at " << split;
    }
    TerminalScreen unitByUnit(16, 6, 20);
    for (QChar unit : corpus)
        unitByUnit.feed(QStringView(&unit, 1));
    EXPECT_EQ(dump(unitByUnit), expected);

    QRandomGenerator random(7);
    for (int round = 0; round < 50; ++round) {
        TerminalScreen screen(16, 6, 20);
        qsizetype at = 0;
        while (at < corpus.size()) {
            const qsizetype length = random.bounded(1, 12);
            screen.feed(QStringView(corpus).mid(at, length));
            at += length;
        }
        ASSERT_EQ(dump(screen), expected) << "round " << round;
    }
}

TEST(TerminalScreenTest, RunsAndSingleCharactersGiveTheSameScreen)
{
    // Random edits over wide characters; line drawing (ESC ( 0) sends every character through
    // the single-character path without changing these letters.
    QRandomGenerator random(19);
    auto piece = [&random]() -> QString {
        auto number = [&random](int low, int high) { return QString::number(random.bounded(low, high)); };
        switch (random.bounded(16)) {
        case 0:
        case 1:
        case 2: {
            QString text;
            const int length = int(random.bounded(1, 14));
            for (int i = 0; i < length; ++i)
                text += QChar(u'A' + random.bounded(26));
            return text;
        }
        case 3:
            return QStringLiteral("\u4E00\u4E01");
        case 4:
            return QStringLiteral("\U0001F600\u0301");
        case 5:
            return csi(number(1, 5) + QLatin1Char(';') + number(1, 11) + QLatin1Char('H'));
        case 6:
            return csi(number(0, 12) + QLatin1Char('@'));
        case 7:
            return csi(number(0, 12) + QLatin1Char('P'));
        case 8:
            return csi(number(0, 12) + QLatin1Char('X'));
        case 9:
            return csi(number(0, 3) + QLatin1Char('K'));
        case 10:
            return csi(number(0, 30) + QLatin1Char('b'));
        case 11:
            return random.bounded(2) ? csi(QStringLiteral("4h")) : csi(QStringLiteral("4l"));
        case 12:
            return random.bounded(2) ? csi(QStringLiteral("?7h")) : csi(QStringLiteral("?7l"));
        case 13:
            return QStringList {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\b"), QStringLiteral("\t")}
                .at(random.bounded(4));
        case 14:
            return csi(number(0, 3) + QLatin1Char(random.bounded(2) ? 'L' : 'M'));
        default:
            return csi(number(1, 3) + QLatin1Char(';') + number(2, 5) + QLatin1Char('r'));
        }
    };
    for (int round = 0; round < 400; ++round) {
        QString input;
        for (int i = 0; i < 40; ++i)
            input += piece();
        TerminalScreen runs(10, 4, 5);
        runs.feed(input);
        TerminalScreen single(10, 4, 5);
        single.feed(esc(QStringLiteral("(0")) + input);
        ASSERT_EQ(dump(single), dump(runs)) << "round " << round << ": " << input.toStdString();
        ASSERT_TRUE(wideCharactersWhole(runs)) << "round " << round << ": " << input.toStdString();
    }
}

TEST(TerminalScreenTest, SnapshotsCarryJoinedMarks)
{
    TerminalScreen screen(6, 2, 5);
    screen.feed(QStringLiteral("e\u0301x\u4E00\u0308\r\nplain\r\nlast"));
    const TerminalSnapshot back = screen.snapshot(1);
    EXPECT_EQ(back.line(0).text(0, 6), QStringLiteral("e\u0301x\u4E00\u0308  "));
    EXPECT_EQ(back.line(1).text(0, 6), QStringLiteral("plain "));
    screen.feed(csi("3J") + csi("2J"));
    EXPECT_EQ(back.line(0).cellText(2), QStringLiteral("\u4E00\u0308"));
}

TEST(TerminalScreenTest, FeedOnOneThreadWhileAnotherReads)
{
    TerminalScreen screen(40, 10, 100);
    std::atomic<int> changed = 0;
    std::atomic<bool> done = false;
    screen.addChangedHandler([&] { ++changed; });
    std::thread feeder([&] {
        for (int i = 0; i < 2000; ++i)
            screen.feed(
                QStringLiteral("line %1 \u4E00e\u0301").arg(i) + csi("1;3%1m").arg(i % 8) + QStringLiteral("\r\n"));
        done = true;
    });
    int reads = 0;
    while (!done.load()) {
        const TerminalSnapshot snapshot = screen.snapshot(reads % 50);
        ASSERT_EQ(snapshot.lineCount(), 10);
        (void)screen.text(0, 0, 200, 39);
        if (++reads % 100 == 0)
            screen.resize(40 + reads % 7, 10);
    }
    feeder.join();
    // Every feed raised Changed, and so did every resize that changed the size.
    EXPECT_GE(changed.load(), 2000);
    EXPECT_EQ(screen.scrollbackCount(), 100);
}

// Sequences with enough text after them are taken whole (styles as plain numbers among them);
// fed one unit at a time they go through the state machine. The screens must not differ.
TEST(TerminalScreenTest, WholeSequencesAndUnitByUnitGiveTheSameScreen)
{
    QRandomGenerator random(23);
    auto number = [&random](int low, int high) { return QString::number(random.bounded(low, high)); };
    auto piece = [&]() -> QString {
        switch (random.bounded(13)) {
        case 0:
            return csi(QStringLiteral("38;2;") + number(0, 300) + ';' + number(0, 256) + ';' + number(0, 256) + "m");
        case 1:
            return csi(QStringLiteral("48;5;") + number(0, 300) + ";1;" + number(0, 10) + "m");
        case 2:
            return csi(QStringLiteral("38:2::") + number(0, 256) + ':' + number(0, 256) + ':' + number(0, 256) + "m");
        case 3:
            return csi(QStringList {"", "0", "4:0", "4:3", ";1", "1;;3", "22;23;24", "39;49", "38;5", "48;2;1;2",
                           "123456789", "00000001", "91;102", "7;27;8;28;9;29"}
                           .at(random.bounded(14))
                + "m");
        case 4:
            return csi(number(0, 8) + ';' + number(0, 14) + "H");
        case 5:
            return csi(QStringLiteral("?7") + (random.bounded(2) ? "h" : "l"));
        case 6:
            return QStringLiteral("\u4E00");
        case 9:
        case 10: {
            // Every other final the screen knows, with none, one or two numbers.
            const QString finals = QStringLiteral("@ABCDEFGHJKLMPSTXZabdefghlrsu");
            const int count = int(random.bounded(3));
            QString body;
            for (int i = 0; i < count; ++i)
                body += (i ? QStringLiteral(";") : QString()) + (random.bounded(4) ? number(0, 14) : QString());
            return csi(body + finals[random.bounded(int(finals.size()))]);
        }
        case 7:
            return QStringLiteral("\r\n");
        default: {
            QString text;
            const int length = int(random.bounded(1, 6));
            for (int i = 0; i < length; ++i)
                text += QChar(u'a' + random.bounded(26));
            return text;
        }
        }
    };
    for (int round = 0; round < 200; ++round) {
        QString input;
        for (int i = 0; i < 60; ++i)
            input += piece();
        TerminalScreen whole(12, 5, 10);
        whole.feed(input);
        TerminalScreen unitByUnit(12, 5, 10);
        for (QChar unit : input)
            unitByUnit.feed(QStringView(&unit, 1));
        ASSERT_EQ(dump(whole), dump(unitByUnit)) << "round " << round << ": " << input.toStdString();
    }
}
