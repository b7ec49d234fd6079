#include "Tarnwick.Shell.Desktop/terminal/TerminalRenderer.h"

#include "Tarnwick.Shell.Desktop/terminal/TerminalPalette.h"

#include <QGlyphRun>
#include <QPainter>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace Tarnwick::Shell::Desktop::Views {

using Terminal::CellFlags;
using Terminal::CellStyle;
using Terminal::TerminalCell;
using Terminal::TerminalLineView;

namespace {

const QColor backgroundColor(0x1E, 0x1E, 0x1E);
const QColor foreground(0xCC, 0xCC, 0xCC);
const QColor cursorColor(0xAE, 0xAF, 0xAD);
const QColor selectionColor(0x26, 0x4F, 0x78, 128);

struct Colors {
    QColor foreground;
    QColor background;
};

Colors colorsOf(const CellStyle &style)
{
    Colors colors {TerminalPalette::colorOf(style.foreground, foreground, hasFlag(style.flags, CellFlags::Bold)),
        TerminalPalette::colorOf(style.background, backgroundColor, false)};
    if (hasFlag(style.flags, CellFlags::Inverse))
        std::swap(colors.foreground, colors.background);
    return colors;
}

bool isPlain(const TerminalCell &cell)
{
    return cell.width() == 1 && !cell.isBlank() && cell.codePoint() < 0x2500 && !cell.hasMarks();
}

} // namespace

const QColor &TerminalRenderer::background()
{
    return backgroundColor;
}

std::optional<std::pair<int, int>> TerminalRenderer::changedRows(const Frame &before, const Frame &after, bool &nothing)
{
    nothing = false;
    const Terminal::TerminalSnapshot &a = before.snapshot;
    const Terminal::TerminalSnapshot &b = after.snapshot;
    if (before.hasTab != after.hasTab || before.focused != after.focused || before.size != after.size
        || before.cellWidth != after.cellWidth || before.cellHeight != after.cellHeight || before.glyphs != after.glyphs
        || before.selection != after.selection || a.rows() != b.rows() || a.columns() != b.columns()
        || a.scrollOffset() != b.scrollOffset() || a.alternateScreen() != b.alternateScreen())
        return std::nullopt;
    int first = b.rows();
    int last = -1;
    auto mark = [&](int row) {
        if (row < 0 || row >= b.rows())
            return;
        first = std::min(first, row);
        last = std::max(last, row);
    };
    for (int row = 0; row < b.rows(); ++row) {
        const TerminalLineView x = a.line(row);
        const TerminalLineView y = b.line(row);
        bool same = x.wrapped() == y.wrapped()
            && std::equal(x.cells().begin(), x.cells().end(), y.cells().begin(), y.cells().end());
        for (int c = 0; same && c < y.columnCount(); ++c) {
            if (y.cells()[std::size_t(c)].hasMarks())
                same = x.cellText(c) == y.cellText(c);
        }
        if (!same)
            mark(row);
    }
    if (a.cursorRow() != b.cursorRow() || a.cursorColumn() != b.cursorColumn()
        || a.cursorVisible() != b.cursorVisible()) {
        mark(a.cursorRow());
        mark(b.cursorRow());
    }
    if (last < 0) {
        nothing = true;
        return std::pair(0, 0);
    }
    return std::pair(first, last);
}

const QBrush &TerminalRenderer::brush(QColor color)
{
    auto found = m_brushes.find(color.rgba());
    if (found == m_brushes.end())
        found = m_brushes.insert(color.rgba(), QBrush(color));
    return *found;
}

void TerminalRenderer::paint(QPainter &painter, const Frame *frame, QSizeF size)
{
    QRectF bounds(QPointF(0, 0), frame ? frame->size : size);
    // A partial update paints only its rows; the rest of the picture is kept.
    if (painter.hasClipping())
        bounds = bounds.intersected(painter.clipBoundingRect());
    painter.fillRect(bounds, brush(backgroundColor));
    if (!frame || !frame->hasTab)
        return;
    const Terminal::TerminalSnapshot &snapshot = frame->snapshot;
    const int firstRow = std::max(0, int(std::floor((bounds.top() - Margin) / frame->cellHeight)));
    const int lastRow
        = std::min(snapshot.lineCount() - 1, int(std::ceil((bounds.bottom() - Margin) / frame->cellHeight)));
    for (int i = firstRow; i <= lastRow; ++i)
        drawRow(painter, *frame, snapshot.line(i), i, snapshot.scrollbackCount() + i - snapshot.scrollOffset());
    if (snapshot.cursorVisible() && snapshot.scrollOffset() == 0)
        drawCursor(painter, *frame);
}

void TerminalRenderer::drawRow(
    QPainter &painter, const Frame &frame, const TerminalLineView &line, int screenRow, int absoluteRow)
{
    const int n = std::min(frame.snapshot.columns(), line.columnCount());
    const double y = screenRow * frame.cellHeight + Margin;
    const auto cells = line.cells();
    const auto selected = [&](int column) {
        if (!frame.selection)
            return false;
        const TerminalPosition here {absoluteRow, column};
        return here >= frame.selection->first && here < frame.selection->second;
    };

    for (int start = 0; start < n;) {
        const CellStyle *runStyle = &cells[std::size_t(start)].style;
        const QColor runBackground = colorsOf(*runStyle).background;
        const bool runSelected = selected(start);
        int end = start + 1;
        // Neighbours of the same style share the colour without working it out again.
        while (end < n && selected(end) == runSelected) {
            const CellStyle &style = cells[std::size_t(end)].style;
            if (!(style == *runStyle)) {
                if (colorsOf(style).background != runBackground)
                    break;
                runStyle = &style;
            }
            ++end;
        }
        const QRectF rect(start * frame.cellWidth + Margin, y, (end - start) * frame.cellWidth, frame.cellHeight);
        if (runBackground != backgroundColor)
            painter.fillRect(rect, brush(runBackground));
        if (runSelected)
            painter.fillRect(rect, brush(selectionColor));
        start = end;
    }

    QString run;
    for (int column = 0; column < n;) {
        const TerminalCell &cell = cells[std::size_t(column)];
        if (cell.width() == 0 || cell.isBlank() || hasFlag(cell.style.flags, CellFlags::Hidden)) {
            ++column;
            continue;
        }
        if (!isPlain(cell)) {
            drawText(painter, frame, line.cellText(column), cell.style, column, y, cell.width());
            column += std::max(1, cell.width());
            continue;
        }
        int end = column + 1;
        while (end < n) {
            const TerminalCell &next = cells[std::size_t(end)];
            if (!(next.style == cell.style) || next.width() != 1 || (!next.isBlank() && !isPlain(next)))
                break;
            ++end;
        }
        if (!drawGlyphs(painter, frame, cells.subspan(std::size_t(column), std::size_t(end - column)), column, y)) {
            run.clear();
            for (int c = column; c < end; ++c) {
                const TerminalCell &next = cells[std::size_t(c)];
                run.append(next.isBlank() ? QChar(u' ') : QChar(char16_t(next.codePoint())));
            }
            qsizetype trimmed = run.size();
            while (trimmed > 0 && run.at(trimmed - 1).isSpace())
                --trimmed;
            run.truncate(trimmed);
            drawText(painter, frame, run, cell.style, column, y, end - column);
        }
        column = end;
    }
}

void TerminalRenderer::drawText(
    QPainter &painter, const Frame &frame, const QString &text, const CellStyle &style, int column, double y, int cells)
{
    if (text.isEmpty())
        return;
    QColor color = colorsOf(style).foreground;
    if (hasFlag(style.flags, CellFlags::Dim))
        color.setAlpha(170);
    const bool bold = hasFlag(style.flags, CellFlags::Bold);
    const bool italic = hasFlag(style.flags, CellFlags::Italic);
    const double x = column * frame.cellWidth + Margin;
    painter.setFont(frame.fonts[(bold ? 1 : 0) + (italic ? 2 : 0)]);
    painter.setPen(color);
    painter.drawText(QPointF(x, y + frame.ascent), text);
    drawDecorations(painter, frame, style, color, column, y, cells);
}

void TerminalRenderer::drawDecorations(
    QPainter &painter, const Frame &frame, const CellStyle &style, QColor color, int column, double y, int cells)
{
    const double x = column * frame.cellWidth + Margin;
    const auto line = [&](double lineY) {
        painter.setPen(QPen(color, 1));
        painter.drawLine(QPointF(x, lineY), QPointF(x + cells * frame.cellWidth, lineY));
    };
    if (hasFlag(style.flags, CellFlags::Underline))
        line(y + frame.cellHeight - 1.5);
    if (hasFlag(style.flags, CellFlags::Strike))
        line(y + frame.cellHeight * 0.5);
}

quint32 TerminalRenderer::Glyphs::glyph(int font, char32_t codePoint)
{
    std::vector<quint32> &table = indexes[font];
    if (table.empty())
        table.assign(limit, unknown);
    quint32 &index = table[codePoint];
    if (index == unknown) {
        const QChar character {char16_t(codePoint)};
        int count = 1;
        quint32 found = 0;
        if (!fonts[font].glyphIndexesForChars(&character, 1, &found, &count) || count != 1)
            found = 0;
        index = found;
    }
    return index;
}

bool TerminalRenderer::drawGlyphs(
    QPainter &painter, const Frame &frame, std::span<const TerminalCell> cells, int column, double y)
{
    // Looked-up glyphs set on the cells of the grid: no shaping, and the same places as the
    // font's own advances give a monospace run.
    const CellStyle &style = cells.front().style;
    const int font
        = (hasFlag(style.flags, CellFlags::Bold) ? 1 : 0) + (hasFlag(style.flags, CellFlags::Italic) ? 2 : 0);
    Glyphs &glyphs = *frame.glyphs;
    if (!glyphs.fonts[font].isValid())
        return false;
    // A run of nothing but white space draws nothing, its decorations included.
    if (std::all_of(cells.begin(), cells.end(),
            [](const TerminalCell &cell) { return cell.isBlank() || QChar::isSpace(cell.codePoint()); }))
        return true;
    QVarLengthArray<quint32, 256> indexes;
    QVarLengthArray<QPointF, 256> positions;
    const double baseline = y + frame.ascent;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].isBlank() || cells[i].codePoint() == U' ')
            continue;
        const quint32 index = glyphs.glyph(font, cells[i].codePoint());
        if (index == 0)
            return false;
        indexes.append(index);
        positions.append(QPointF((column + int(i)) * frame.cellWidth + Margin, baseline));
    }
    QColor color = colorsOf(style).foreground;
    if (hasFlag(style.flags, CellFlags::Dim))
        color.setAlpha(170);
    if (!indexes.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(glyphs.fonts[font]);
        run.setRawData(indexes.constData(), positions.constData(), int(indexes.size()));
        painter.setPen(color);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }
    drawDecorations(painter, frame, style, color, column, y, int(cells.size()));
    return true;
}

void TerminalRenderer::drawCursor(QPainter &painter, const Frame &frame)
{
    const Terminal::TerminalSnapshot &snapshot = frame.snapshot;
    const int row = snapshot.cursorRow();
    if (row < 0 || row >= snapshot.lineCount())
        return;
    const TerminalLineView line = snapshot.line(row);
    int cellWidth = 1;
    QString text;
    if (line.columnCount() > 0) {
        const int column = std::clamp(snapshot.cursorColumn(), 0, line.columnCount() - 1);
        cellWidth = std::max(1, line.cells()[std::size_t(column)].width());
        text = line.cellText(column);
    }
    const QRectF rect(snapshot.cursorColumn() * frame.cellWidth + Margin, row * frame.cellHeight + Margin,
        frame.cellWidth * cellWidth, frame.cellHeight);
    if (frame.focused) {
        painter.fillRect(rect, brush(cursorColor));
        if (!text.isEmpty()) {
            painter.setFont(frame.fonts[0]);
            painter.setPen(backgroundColor);
            painter.drawText(QPointF(rect.x(), rect.y() + frame.ascent), text);
        }
    } else {
        painter.setPen(QPen(cursorColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

} // namespace Tarnwick::Shell::Desktop::Views
