#include "Tarnwick.Shell.Desktop/terminal/TerminalView.h"

#include "Tarnwick.Shell.Desktop/terminal/TerminalKeys.h"
#include "Tarnwick.Shell.Desktop/terminal/TerminalPalette.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QVarLengthArray>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cmath>

namespace Tarnwick::Shell::Desktop::Views {

using Terminal::CellFlags;
using Terminal::CellStyle;
using Terminal::TerminalCell;
using Terminal::TerminalLineView;
using Terminal::TerminalScreen;

namespace {

const QColor background(0x1E, 0x1E, 0x1E);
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
        TerminalPalette::colorOf(style.background, background, false)};
    if (hasFlag(style.flags, CellFlags::Inverse))
        std::swap(colors.foreground, colors.background);
    return colors;
}

bool isPlain(const TerminalCell &cell)
{
    return cell.width() == 1 && !cell.isBlank() && cell.codePoint() < 0x2500 && !cell.hasMarks();
}

bool isControlText(const QString &text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!(u < 0x20 || (u >= 0x7F && u < 0xA0)))
            return false;
    }
    return true;
}

} // namespace

const QString &TerminalView::fontFamily()
{
    static const QString family = QStringLiteral("Cascadia Mono, Consolas, Menlo, SF Mono, DejaVu Sans Mono, "
                                                 "Liberation Mono, Noto Sans Mono, monospace");
    return family;
}

QSize TerminalView::gridSize(QSizeF size, double cellWidth, double cellHeight)
{
    const int columns = std::max(2, int(std::floor((size.width() - 2 * Margin) / cellWidth)));
    const int rows = std::max(1, int(std::floor((size.height() - 2 * Margin) / cellHeight)));
    return QSize(columns, rows);
}

TerminalView::TerminalView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , m_link(std::make_shared<Link>())
{
    m_link->view = this;
    setFlag(ItemIsFocusScope, false);
    setFlag(ItemAcceptsInputMethod, true);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    setClip(true);
    setOpaquePainting(true);
    setFillColor(background);
    measure();
}

TerminalView::~TerminalView()
{
    {
        std::lock_guard lock(m_link->mutex);
        m_link->view = nullptr;
    }
    listen(nullptr);
}

void TerminalView::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    QQmlEngine *engine = qmlEngine(this);
    if (!engine || m_contextMenu)
        return;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Tarnwick/Shell/Desktop/Views/TerminalMenu.qml")));
    QObject *menu = component.isReady()
        ? component.createWithInitialProperties({{QStringLiteral("view"), QVariant::fromValue(this)}}, qmlContext(this))
        : nullptr;
    if (!menu) {
        qWarning("TerminalView: context menu: %s", qPrintable(component.errorString()));
        return;
    }
    menu->setParent(this);
    menu->setProperty("parent", QVariant::fromValue(static_cast<QQuickItem *>(this)));
    m_contextMenu = menu;
}

// ---- properties

void TerminalView::setTab(ShellTab *tab)
{
    if (m_tab == tab)
        return;
    if (m_tab)
        disconnect(m_tab, &QObject::destroyed, this, nullptr);
    m_tab = tab;
    if (tab)
        connect(tab, &QObject::destroyed, this, [this] { setTab(nullptr); });
    if (window())
        listen(tab);
    m_viewOffset = 0;
    m_lastScrollbackCount = 0;
    clearSelection();
    sendSize();
    redraw();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_tab)
                forceActiveFocus();
        },
        Qt::QueuedConnection);
    Q_EMIT tabChanged();
    Q_EMIT viewOffsetChanged();
}

void TerminalView::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    measure();
    sendSize();
    redraw();
    Q_EMIT fontSizeChanged();
}

void TerminalView::measure()
{
    QFont font;
    font.setFamilies(fontFamily().split(QStringLiteral(", ")));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    font.setKerning(false);
    const QFontMetricsF metrics(font);
    m_cellWidth = std::max(1.0, metrics.horizontalAdvance(QStringLiteral("W")));
    m_cellHeight = std::max(1.0, std::ceil(metrics.lineSpacing()));
    m_ascent = metrics.ascent();
    m_fonts[0] = font;
    m_fonts[1] = font;
    m_fonts[1].setWeight(QFont::Bold);
    m_fonts[2] = font;
    m_fonts[2].setItalic(true);
    m_fonts[3] = m_fonts[1];
    m_fonts[3].setItalic(true);
    auto glyphs = std::make_shared<Glyphs>();
    for (int i = 0; i < 4; ++i)
        glyphs->fonts[i] = QRawFont::fromFont(m_fonts[i]);
    m_glyphs = std::move(glyphs);
    setImplicitSize(80 * m_cellWidth, 24 * m_cellHeight);
    Q_EMIT cellSizeChanged();
}

void TerminalView::sendSize()
{
    if (!m_tab || width() <= 0 || height() <= 0)
        return;
    const QSize grid = gridSize(size(), m_cellWidth, m_cellHeight);
    m_tab->resize(grid.width(), grid.height());
}

void TerminalView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        m_fullRedraw = true;
        sendSize();
        redraw();
    }
}

void TerminalView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        m_fullRedraw = true;
        listen(value.window ? m_tab.data() : nullptr);
        if (value.window)
            redraw();
    }
}

// ---- listening and redraw

std::shared_ptr<TerminalScreen> TerminalView::screen() const
{
    return m_tab ? m_tab->screen() : nullptr;
}

void TerminalView::listen(ShellTab *tab)
{
    std::shared_ptr<TerminalScreen> screen = tab ? tab->screen() : nullptr;
    if (tab == m_listenedTab && screen == m_listenedScreen)
        return;
    if (m_listenedScreen)
        m_listenedScreen->removeChangedHandler(m_handlerId);
    m_listenedTab = tab;
    m_listenedScreen = screen;
    m_handlerId = 0;
    if (screen) {
        std::weak_ptr<Link> link = m_link;
        m_handlerId = screen->addChangedHandler([link] {
            if (auto alive = link.lock())
                onScreenChanged(alive);
        });
    }
}

void TerminalView::onScreenChanged(const std::shared_ptr<Link> &link)
{
    // However much output arrives, at most one redraw waits.
    if (link->redrawQueued.exchange(1) == 1)
        return;
    std::lock_guard lock(link->mutex);
    if (!link->view)
        return;
    QMetaObject::invokeMethod(
        link->view,
        [link] {
            link->redrawQueued.store(0);
            if (link->view) {
                link->view->followScrollback();
                link->view->redraw();
            }
        },
        Qt::QueuedConnection);
}

void TerminalView::redraw()
{
    if (!window())
        return;
    // The polish compares the new frame with the last one and updates only the rows that differ.
    polish();
}

void TerminalView::followScrollback()
{
    // A view scrolled back keeps showing the same lines while output arrives.
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    if (!screen)
        return;
    const int count = screen->scrollbackCount();
    const int offset = m_viewOffset;
    if (m_viewOffset > 0)
        m_viewOffset = std::clamp(m_viewOffset + count - m_lastScrollbackCount, 0, count);
    m_lastScrollbackCount = count;
    if (offset != m_viewOffset)
        Q_EMIT viewOffsetChanged();
}

void TerminalView::updatePolish()
{
    auto frame = std::make_shared<Frame>();
    frame->cellWidth = m_cellWidth;
    frame->cellHeight = m_cellHeight;
    frame->ascent = m_ascent;
    for (int i = 0; i < 4; ++i)
        frame->fonts[i] = m_fonts[i];
    frame->glyphs = m_glyphs;
    frame->focused = hasActiveFocus();
    frame->size = size();
    if (const std::shared_ptr<TerminalScreen> screen = this->screen()) {
        frame->hasTab = true;
        followScrollback();
        frame->snapshot = screen->snapshot(m_viewOffset);
        frame->selection = orderedSelection();
    }
    std::shared_ptr<const Frame> before;
    {
        std::lock_guard lock(m_frameMutex);
        before = std::move(m_frame);
        m_frame = frame;
    }
    bool nothing = false;
    const std::optional<std::pair<int, int>> rows
        = before && !m_fullRedraw ? changedRows(*before, *frame, nothing) : std::nullopt;
    m_fullRedraw = false;
    if (nothing)
        return;
    if (!rows) {
        update();
        return;
    }
    // The rows that changed, and the margins beside them.
    const double top = rows->first * frame->cellHeight + Margin;
    const double bottom = (rows->second + 1) * frame->cellHeight + Margin;
    update(QRectF(0, top, frame->size.width(), bottom - top).toAlignedRect());
}

std::optional<std::pair<int, int>> TerminalView::changedRows(const Frame &before, const Frame &after, bool &nothing)
{
    nothing = false;
    const Terminal::TerminalSnapshot &a = before.snapshot;
    const Terminal::TerminalSnapshot &b = after.snapshot;
    if (before.hasTab != after.hasTab || before.focused != after.focused || before.size != after.size
        || before.cellWidth != after.cellWidth || before.cellHeight != after.cellHeight
        || before.glyphs != after.glyphs || before.selection != after.selection || a.rows() != b.rows()
        || a.columns() != b.columns() || a.scrollOffset() != b.scrollOffset()
        || a.alternateScreen() != b.alternateScreen())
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

// ---- drawing

const QBrush &TerminalView::brush(QColor color)
{
    auto found = m_brushes.find(color.rgba());
    if (found == m_brushes.end())
        found = m_brushes.insert(color.rgba(), QBrush(color));
    return *found;
}

void TerminalView::paint(QPainter *painter)
{
    std::shared_ptr<const Frame> frame;
    {
        std::lock_guard lock(m_frameMutex);
        frame = m_frame;
    }
    QRectF bounds(QPointF(0, 0), frame ? frame->size : size());
    // A partial update paints only its rows; the rest of the picture is kept.
    if (painter->hasClipping())
        bounds = bounds.intersected(painter->clipBoundingRect());
    painter->fillRect(bounds, brush(background));
    if (!frame || !frame->hasTab)
        return;
    const Terminal::TerminalSnapshot &snapshot = frame->snapshot;
    const int firstRow = std::max(0, int(std::floor((bounds.top() - Margin) / frame->cellHeight)));
    const int lastRow = std::min(snapshot.lineCount() - 1, int(std::ceil((bounds.bottom() - Margin) / frame->cellHeight)));
    for (int i = firstRow; i <= lastRow; ++i)
        drawRow(*painter, *frame, snapshot.line(i), i, snapshot.scrollbackCount() + i - snapshot.scrollOffset());
    if (snapshot.cursorVisible() && snapshot.scrollOffset() == 0)
        drawCursor(*painter, *frame);
}

void TerminalView::drawRow(
    QPainter &painter, const Frame &frame, const TerminalLineView &line, int screenRow, int absoluteRow)
{
    const int n = std::min(frame.snapshot.columns(), line.columnCount());
    const double y = screenRow * frame.cellHeight + Margin;
    const auto cells = line.cells();
    const auto selected = [&](int column) {
        if (!frame.selection)
            return false;
        const Position here {absoluteRow, column};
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
        if (runBackground != background)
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

void TerminalView::drawText(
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

void TerminalView::drawDecorations(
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

quint32 TerminalView::Glyphs::glyph(int font, char32_t codePoint)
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

bool TerminalView::drawGlyphs(
    QPainter &painter, const Frame &frame, std::span<const TerminalCell> cells, int column, double y)
{
    // Looked-up glyphs set on the cells of the grid: no shaping, and the same places as the
    // font's own advances give a monospace run.
    const CellStyle &style = cells.front().style;
    const int font = (hasFlag(style.flags, CellFlags::Bold) ? 1 : 0) + (hasFlag(style.flags, CellFlags::Italic) ? 2 : 0);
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

void TerminalView::drawCursor(QPainter &painter, const Frame &frame)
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
            painter.setPen(background);
            painter.drawText(QPointF(rect.x(), rect.y() + frame.ascent), text);
        }
    } else {
        painter.setPen(QPen(cursorColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// ---- positions and selection

TerminalView::Position TerminalView::viewCellAt(QPointF point) const
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    const int rows = screen ? screen->rows() : 1;
    const int columns = screen ? screen->columns() : 0;
    const int row = std::clamp(int(std::floor((point.y() - Margin) / m_cellHeight)), 0, std::max(0, rows - 1));
    const int column = std::clamp(int(std::nearbyint((point.x() - Margin) / m_cellWidth)), 0, columns);
    return {row, column};
}

TerminalView::Position TerminalView::cellAt(QPointF point) const
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    Position position = viewCellAt(point);
    position.row += (screen ? screen->scrollbackCount() : 0) - m_viewOffset;
    return position;
}

bool TerminalView::hasSelection() const
{
    return m_anchor && m_end && *m_anchor != *m_end;
}

std::optional<std::pair<TerminalView::Position, TerminalView::Position>> TerminalView::orderedSelection() const
{
    if (!hasSelection())
        return std::nullopt;
    return std::minmax(*m_anchor, *m_end);
}

void TerminalView::clearSelection()
{
    const bool had = hasSelection();
    m_anchor.reset();
    m_end.reset();
    if (had)
        Q_EMIT selectionChanged();
}

QString TerminalView::selectedText() const
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    const auto selection = orderedSelection();
    if (!screen || !selection)
        return QString();
    return screen->text(
        selection->first.row, selection->first.column, selection->second.row, selection->second.column - 1);
}

void TerminalView::copyAsync()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_tab || !clipboard || !hasSelection())
        return;
    clipboard->setText(selectedText());
}

void TerminalView::pasteAsync()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_tab || !clipboard)
        return;
    const QString text = clipboard->text();
    if (text.isEmpty())
        return;
    m_tab->paste(text);
    if (m_viewOffset != 0) {
        m_viewOffset = 0;
        Q_EMIT viewOffsetChanged();
    }
    clearSelection();
    redraw();
}

void TerminalView::selectAll()
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    if (!screen)
        return;
    m_anchor = Position {0, 0};
    m_end = Position {screen->scrollbackCount() + screen->rows() - 1, screen->columns()};
    Q_EMIT selectionChanged();
    redraw();
}

void TerminalView::scrollBy(int lines)
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    const int count = screen ? screen->scrollbackCount() : 0;
    // Leaving the live screen counts back from the screen as it is now, not from the last frame
    // drawn: lines that arrived in between must not add to the distance asked for.
    if (m_viewOffset == 0)
        m_lastScrollbackCount = count;
    const int offset = std::clamp(m_viewOffset + lines, 0, count);
    if (offset != m_viewOffset) {
        m_viewOffset = offset;
        Q_EMIT viewOffsetChanged();
    }
    redraw();
}

// ---- input

void TerminalView::send(const QString &text)
{
    if (m_viewOffset != 0) {
        m_viewOffset = 0;
        Q_EMIT viewOffsetChanged();
    }
    clearSelection();
    m_tab->input(text);
    redraw();
}

TerminalView::KeyDecision TerminalView::decide(const QKeyEvent *event) const
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    if (!screen)
        return {};
    const int key = event->key();
    const Qt::KeyboardModifiers held = TerminalKeys::significant(event->modifiers());
    const bool ctrlShift = held == (Qt::ControlModifier | Qt::ShiftModifier);
    if ((ctrlShift && key == Qt::Key_C) || (held == Qt::ControlModifier && key == Qt::Key_Insert))
        return {KeyAction::Copy, {}};
    if ((ctrlShift && key == Qt::Key_V) || (held == Qt::ShiftModifier && key == Qt::Key_Insert))
        return {KeyAction::Paste, {}};
    if (ctrlShift && key >= Qt::Key_A && key <= Qt::Key_Z)
        return {KeyAction::ToWindow, {}};
    if (held == Qt::ShiftModifier && (key == Qt::Key_PageUp || key == Qt::Key_PageDown) && !screen->alternateScreen())
        return {key == Qt::Key_PageUp ? KeyAction::PageUp : KeyAction::PageDown, {}};
    const std::optional<QString> sequence = TerminalKeys::encode(
        key, event->modifiers(), TerminalKeys::symbolOf(key, event->text()), screen->applicationCursorKeys());
    if (!sequence)
        return {};
    return {KeyAction::Send, *sequence};
}

bool TerminalView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the terminal takes never reach the window's shortcuts.
        auto *key = static_cast<QKeyEvent *>(event);
        const KeyDecision decision = decide(key);
        const bool typed = m_tab && !key->text().isEmpty() && !isControlText(key->text());
        if ((decision.action != KeyAction::None && decision.action != KeyAction::ToWindow)
            || (decision.action == KeyAction::None && typed)) {
            event->accept();
            return true;
        }
        event->ignore();
        return false;
    }
    return QQuickPaintedItem::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    m_swallowNextText = false;
    if (!m_tab) {
        event->ignore();
        return;
    }
    const KeyDecision decision = decide(event);
    switch (decision.action) {
    case KeyAction::Copy:
        copyAsync();
        break;
    case KeyAction::Paste:
        pasteAsync();
        break;
    case KeyAction::ToWindow:
        event->ignore();
        return;
    case KeyAction::PageUp:
        scrollBy(m_tab->screen()->rows() - 1);
        break;
    case KeyAction::PageDown:
        scrollBy(1 - m_tab->screen()->rows());
        break;
    case KeyAction::Send:
        send(decision.sequence);
        m_swallowNextText = event->modifiers().testFlag(Qt::AltModifier);
        break;
    case KeyAction::None:
        // The key's character arrives as typed text, which Qt carries in the same event.
        if (!textInput(event->text())) {
            event->ignore();
            return;
        }
        break;
    }
    event->accept();
}

bool TerminalView::textInput(const QString &text)
{
    if (!m_tab || text.isEmpty() || isControlText(text))
        return false;
    if (m_swallowNextText) {
        m_swallowNextText = false;
        return true;
    }
    send(text);
    return true;
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    if (textInput(event->commitString()))
        event->accept();
    else
        event->ignore();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle: {
        std::shared_ptr<const Frame> frame;
        {
            std::lock_guard lock(const_cast<std::mutex &>(m_frameMutex));
            frame = m_frame;
        }
        const int row = frame ? frame->snapshot.cursorRow() : 0;
        const int column = frame ? frame->snapshot.cursorColumn() : 0;
        return QRectF(column * m_cellWidth + Margin, row * m_cellHeight + Margin, m_cellWidth, m_cellHeight);
    }
    default:
        return QQuickPaintedItem::inputMethodQuery(query);
    }
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton) {
        const Position at = cellAt(event->position());
        const bool had = hasSelection();
        m_anchor = at;
        m_end = at;
        m_selecting = true;
        if (had)
            Q_EMIT selectionChanged();
        redraw();
    } else if (event->button() == Qt::RightButton) {
        openContextMenu(event->position());
    }
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting)
        return;
    const bool had = hasSelection();
    m_end = cellAt(event->position());
    if (had != hasSelection() || had)
        Q_EMIT selectionChanged();
    redraw();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_selecting = false;
}

void TerminalView::openContextMenu(QPointF position)
{
    if (!m_contextMenu)
        return;
    m_contextMenu->setProperty("x", position.x());
    m_contextMenu->setProperty("y", position.y());
    QMetaObject::invokeMethod(m_contextMenu, "open");
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    const std::shared_ptr<TerminalScreen> screen = this->screen();
    const double dy = event->angleDelta().y() / 120.0;
    if (!screen || dy == 0) {
        event->ignore();
        return;
    }
    const int notches = std::max(1, int(std::nearbyint(std::abs(dy))));
    if (screen->mouseMode() != 0) {
        const Position at = viewCellAt(event->position());
        QString reports;
        for (int i = 0; i < notches; ++i) {
            if (screen->sgrMouse()) {
                reports += QStringLiteral("\x1b[<%1;%2;%3M").arg(dy > 0 ? 64 : 65).arg(at.column + 1).arg(at.row + 1);
            } else {
                reports += QStringLiteral("\x1b[M");
                reports += QChar(char16_t(dy > 0 ? 96 : 97));
                reports += QChar(char16_t(at.column >= 223 ? 255 : at.column + 33));
                reports += QChar(char16_t(at.row >= 223 ? 255 : at.row + 33));
            }
        }
        m_tab->input(reports);
    } else if (screen->alternateScreen()) {
        const QString arrow = *TerminalKeys::encode(
            dy > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier, QStringView(), screen->applicationCursorKeys());
        m_tab->input(arrow.repeated(3 * notches));
    } else {
        scrollBy(dy > 0 ? 3 * notches : -3 * notches);
    }
    event->accept();
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QQuickPaintedItem::focusInEvent(event);
    redraw();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QQuickPaintedItem::focusOutEvent(event);
    redraw();
}

} // namespace Tarnwick::Shell::Desktop::Views
