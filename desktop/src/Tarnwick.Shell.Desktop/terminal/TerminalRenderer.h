#pragma once

#include "shell/terminal/TerminalSnapshot.h"

#include <QBrush>
#include <QFont>
#include <QHash>
#include <QRawFont>
#include <QSizeF>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QPainter;

namespace Tarnwick::Shell::Desktop::Views {

// An absolute position: the row counted from the oldest scrollback line, the column a boundary
// between cells (0 to the screen's column count).
struct TerminalPosition {
    int row = 0;
    int column = 0;
    auto operator<=>(const TerminalPosition &) const = default;
};

// Draws frames of a terminal: the cells, the selection and the cursor. It reads nothing but the
// frame it is given, so it may run on the render thread while the UI thread makes the next one.
class TerminalRenderer {
public:
    static constexpr double Margin = 4;
    static const QColor &background();

    // Glyphs of the four fonts for the characters drawn in runs (below U+2500), looked up on first
    // use by the drawing; made again when the fonts change.
    struct Glyphs {
        static constexpr char32_t limit = 0x2500;
        static constexpr quint32 unknown = 0xFFFFFFFF;
        QRawFont fonts[4];
        std::vector<quint32> indexes[4];
        quint32 glyph(int font, char32_t codePoint);
    };

    // Everything one drawing reads, made on the UI thread.
    struct Frame {
        bool hasTab = false;
        Terminal::TerminalSnapshot snapshot;
        bool focused = false;
        double cellWidth = 8;
        double cellHeight = 16;
        double ascent = 12;
        QFont fonts[4]; // regular, bold, italic, bold italic
        std::shared_ptr<Glyphs> glyphs;
        std::optional<std::pair<TerminalPosition, TerminalPosition>> selection; // ordered, end exclusive
        QSizeF size;
    };

    // The rows (first, last) that look different in the next frame than in the last one drawn, or
    // none when only some rows changed; std::nullopt means everything.
    static std::optional<std::pair<int, int>> changedRows(const Frame &before, const Frame &after, bool &nothing);

    // Without a frame only the background of size is drawn.
    void paint(QPainter &painter, const Frame *frame, QSizeF size);

private:
    void drawRow(
        QPainter &painter, const Frame &frame, const Terminal::TerminalLineView &line, int screenRow, int absoluteRow);
    void drawText(QPainter &painter, const Frame &frame, const QString &text, const Terminal::CellStyle &style,
        int column, double y, int cells);
    // A run of plain cells of one style as positioned glyphs; false when a font lacks one of them.
    bool drawGlyphs(
        QPainter &painter, const Frame &frame, std::span<const Terminal::TerminalCell> cells, int column, double y);
    void drawDecorations(QPainter &painter, const Frame &frame, const Terminal::CellStyle &style, QColor color,
        int column, double y, int cells);
    void drawCursor(QPainter &painter, const Frame &frame);
    const QBrush &brush(QColor color);

    QHash<QRgb, QBrush> m_brushes;
};

} // namespace Tarnwick::Shell::Desktop::Views
