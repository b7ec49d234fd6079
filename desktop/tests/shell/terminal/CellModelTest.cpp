#include "shell/terminal/CharWidth.h"
#include "shell/terminal/TerminalLine.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace Tarnwick::Shell::Terminal;

TEST(CellModelTest, CharWidthFollowsTheRules)
{
    const std::pair<char32_t, int> cases[] = {
        {0x41, 1},
        {0xE9, 1},
        {0x301, 0},
        {0x4E00, 2},
        {0x1F600, 2},
        {0x200D, 0},
        {0xFE0F, 0},
        {0x302A, 0},
        {0x1F1E6, 1},
        {0x2600, 1},
        {0x303F, 1},
        {0x303E, 2},
        {0x3041, 2},
        {0xAD, 1},
        {0x20DD, 0},
        {0xE0101, 0},
        {0x20000, 2},
        {0x3FFFD, 2},
        {0x3FFFE, 1},
        {0x1F004, 2},
        {0x1F005, 1},
        {0xFF60, 2},
        {0xFF61, 1},
        {0x10FFFF, 1},
        {0x1D167, 0},
    };
    for (auto [codePoint, width] : cases)
        EXPECT_EQ(CharWidth::of(codePoint), width) << std::hex << uint(codePoint);
}

TEST(CellModelTest, ColoursAndPrintedForms)
{
    EXPECT_EQ(TerminalColor::rgb(300, -5, 128).value(), 0xFF0080);
    EXPECT_EQ(TerminalColor::rgb(300, -5, 128).kind(), ColorKind::Rgb);
    EXPECT_EQ(TerminalColor(), TerminalColor(ColorKind::Default, 0));
    EXPECT_EQ(TerminalColor::indexed(255).value(), 255);
    EXPECT_EQ(TerminalColor::rgb(1, 2, 3).toString(), QStringLiteral("TerminalColor { Kind = Rgb, Value = 66051 }"));
    EXPECT_EQ((CellStyle {TerminalColor(), TerminalColor::indexed(4), CellFlags::Bold | CellFlags::Strike}).toString(),
        QStringLiteral("CellStyle { Foreground = TerminalColor { Kind = Default, Value = 0 }, Background = "
                       "TerminalColor { Kind = Indexed, Value = 4 }, Flags = Bold, Strike }"));
}

namespace {

TerminalLine lineWithWideAt(int columns, int column, const CellStyle &style)
{
    TerminalLine line(columns);
    for (int c = 0; c < columns; ++c)
        line.setCell(c, TerminalCell(U'a' + char32_t(c), {}, 1));
    line.setCell(column, TerminalCell(0x4E00, style, 2));
    line.setCell(column + 1, TerminalCell(0, style, 0));
    return line;
}

} // namespace

TEST(CellModelTest, LineResizeCutsWideCharacters)
{
    const CellStyle red {TerminalColor::indexed(1), {}, CellFlags::Bold};
    TerminalLine line = lineWithWideAt(10, 8, red);
    line.setWrapped(true);

    TerminalLine narrower = line.copy();
    narrower.resize(9);
    ASSERT_EQ(narrower.columnCount(), 9);
    EXPECT_EQ(narrower.cell(8), TerminalCell::blank(red));
    EXPECT_TRUE(narrower.wrapped());

    TerminalLine wider = line.copy();
    wider.resize(12);
    ASSERT_EQ(wider.columnCount(), 12);
    EXPECT_EQ(wider.cell(8).width(), 2);
    for (int c = 10; c < 12; ++c)
        EXPECT_EQ(wider.cell(c), TerminalCell::blank({}));

    // The copy is independent of the original.
    EXPECT_EQ(line.columnCount(), 10);
    EXPECT_EQ(line.cell(8).codePoint(), U'\u4E00');
}

TEST(CellModelTest, LineTextReadsCellsOnce)
{
    TerminalLine line = lineWithWideAt(10, 2, {});
    line.setCell(5, TerminalCell::blank({}));
    ASSERT_TRUE(line.joinMark(0, 0x301, 32));
    EXPECT_EQ(line.text(0, 100), QStringLiteral("a\u0301b\u4E00e ghij"));
    EXPECT_EQ(line.text(-3, 2), QStringLiteral("a\u0301b"));
    EXPECT_EQ(line.text(5, 3), QString());
    EXPECT_EQ(line.cellText(5), QString());
    EXPECT_TRUE(line.cellText(5).isNull());
    EXPECT_EQ(line.cellText(0), QStringLiteral("a\u0301"));

    // Overwriting a cell forgets its marks; moving cells carries them along.
    line.insertCells(0, 2, TerminalCell::blank({}));
    EXPECT_EQ(line.cellText(2), QStringLiteral("a\u0301"));
    line.deleteCells(0, 1, TerminalCell::blank({}));
    EXPECT_EQ(line.cellText(1), QStringLiteral("a\u0301"));
    line.setCell(1, TerminalCell(U'z', {}, 1));
    EXPECT_EQ(line.cellText(1), QStringLiteral("z"));
    EXPECT_TRUE(line.marks().empty());
}

TEST(CellModelTest, MarksStayWithTheirCells)
{
    TerminalLine line(4);
    line.setCell(0, TerminalCell(U'a', {}, 1));
    line.setCell(1, TerminalCell(U'b', {}, 1));
    // Alternating joins move a cell's marks around in the shared buffer.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(line.joinMark(0, 0x301, 32));
        ASSERT_TRUE(line.joinMark(1, 0x1D167, 32));
    }
    EXPECT_EQ(line.cellText(0), QStringLiteral("a") + QString(10, QChar(0x301)));
    QString expected = QStringLiteral("b");
    for (int i = 0; i < 10; ++i)
        expected += QString::fromUcs4(U"\U0001D167", 1);
    EXPECT_EQ(line.cellText(1), expected);
    // The cap counts UTF-16 units: a text already longer than it takes no more.
    EXPECT_FALSE(line.joinMark(1, 0x301, 20));
    EXPECT_TRUE(line.joinMark(1, 0x301, 21));

    // Overwriting and re-marking the same cell many times keeps one entry.
    for (int i = 0; i < 2000; ++i) {
        line.setCell(2, TerminalCell(U'c', {}, 1));
        ASSERT_TRUE(line.joinMark(2, 0x308, 32));
        ASSERT_TRUE(line.joinMark(0, 0x302, 32000));
    }
    EXPECT_EQ(line.cellText(2), QStringLiteral("c\u0308"));
    EXPECT_EQ(line.marks().size(), 3u);

    const TerminalLine copy = line.copy();
    line.reset(4, {});
    EXPECT_EQ(copy.cellText(2), QStringLiteral("c\u0308"));
    EXPECT_TRUE(line.marks().empty());
    EXPECT_EQ(line.cellText(0), QString());
}

// A run of ASCII takes the style whole, whatever its colours and flags.
TEST(CellModelTest, AsciiRunsCarryTheirStyle)
{
    const CellStyle styles[] = {
        {},
        {TerminalColor::indexed(1), TerminalColor(), CellFlags::Bold},
        {TerminalColor(), TerminalColor::indexed(250), CellFlags::None},
        {TerminalColor::rgb(255, 128, 1), TerminalColor::rgb(2, 64, 254),
            CellFlags::Italic | CellFlags::Underline | CellFlags::Strike},
    };
    for (const CellStyle &style : styles) {
        TerminalLine line(8);
        line.writeAscii(1, u"~a Z", 4, style);
        for (int c = 0; c < 8; ++c) {
            const char16_t expected = c >= 1 && c <= 4 ? u"~a Z"[c - 1] : 0;
            EXPECT_EQ(line.cell(c), expected ? TerminalCell(expected, style, 1) : TerminalCell::blank({}))
                << style.toString().toStdString() << " at " << c;
        }
    }
}

// Writing cells drops the marks of exactly those cells, whether the written range lies before,
// across or after the marks on the line.
TEST(CellModelTest, WritingCellsDropsOnlyTheirMarks)
{
    const struct {
        int from;
        int to;
        std::vector<int> kept;
    } cases[] = {
        {0, 2, {2, 5, 8}},
        {0, 3, {5, 8}},
        {2, 3, {5, 8}},
        {3, 5, {2, 5, 8}},
        {4, 9, {2}},
        {5, 6, {2, 8}},
        {6, 8, {2, 5, 8}},
        {8, 9, {2, 5}},
        {9, 10, {2, 5, 8}},
        {0, 10, {}},
    };
    for (const auto &c : cases) {
        TerminalLine line(10);
        line.writeAscii(0, u"abcdefghij", 10, {});
        for (int column : {2, 5, 8})
            ASSERT_TRUE(line.joinMark(column, 0x301, 32));
        const std::u16string x(std::size_t(c.to - c.from), u'x');
        line.writeAscii(c.from, x.data(), c.to - c.from, {});
        std::vector<int> kept;
        for (const LineMark &mark : line.marks())
            kept.push_back(mark.column);
        EXPECT_EQ(kept, c.kept) << c.from << ".." << c.to;
        for (int column = 0; column < 10; ++column) {
            const bool marked = std::find(kept.begin(), kept.end(), column) != kept.end();
            EXPECT_EQ(line.cell(column).hasMarks(), marked) << c.from << ".." << c.to << " at " << column;
            EXPECT_EQ(line.cellText(column).size(), marked ? 2 : 1) << c.from << ".." << c.to << " at " << column;
        }
    }
}

// Reusing a line blanks only what was written; whatever wrote a cell, none may survive.
TEST(CellModelTest, AResetLineIsBlankWhateverWroteIt)
{
    const CellStyle red {TerminalColor::indexed(1), TerminalColor::indexed(4), CellFlags::Bold};
    const TerminalCell x(U'x', red, 1);
    const TerminalCell wide(U'\u4E00', red, 2);
    const TerminalCell redBlank = TerminalCell::blank(red);
    const std::function<void(TerminalLine &)> writers[] = {
        [&](TerminalLine &line) { line.setCell(19, x); },
        [&](TerminalLine &line) { line.fill(5, 12, x); },
        [&](TerminalLine &line) { line.writeAscii(17, u"abc", 3, red); },
        [&](TerminalLine &line) { line.writeRepeated(10, wide, 4); },
        [&](TerminalLine &line) {
            line.setCell(0, x);
            line.insertCells(0, 15, x);
        },
        [&](TerminalLine &line) { line.deleteCells(2, 3, redBlank); },
        [&](TerminalLine &line) { line.reset(20, red); },
        [&](TerminalLine &line) {
            line.resize(8);
            line.setCell(7, x);
            line.resize(20);
            line.setCell(19, x);
        },
        [&](TerminalLine &line) {
            TerminalLine other(20, red);
            line = other.copy();
        },
        [&](TerminalLine &line) {
            TerminalLine other(20);
            other.setCell(18, x);
            line = std::move(other);
        },
    };
    for (std::size_t i = 0; i < std::size(writers); ++i) {
        TerminalLine line(20);
        writers[i](line);
        line.reset(20, CellStyle {});
        for (int c = 0; c < line.columnCount(); ++c)
            ASSERT_EQ(line.cell(c), TerminalCell()) << "writer " << i << ", column " << c;
        // A line that moved away and back is reused at another width.
        writers[i](line);
        line.reset(30, CellStyle {});
        for (int c = 0; c < line.columnCount(); ++c)
            ASSERT_EQ(line.cell(c), TerminalCell()) << "writer " << i << " at 30, column " << c;
    }
}
