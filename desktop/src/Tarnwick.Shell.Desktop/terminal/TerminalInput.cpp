#include "Tarnwick.Shell.Desktop/terminal/TerminalView.h"

#include "Tarnwick.Shell.Desktop/terminal/TerminalKeys.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <cmath>

// The view's input: keys, typed and composed text, the mouse, selection, scrolling and the
// clipboard. Drawing is the renderer's; the item's life and size are in TerminalView.cpp.

namespace Tarnwick::Shell::Desktop::Views {

using Terminal::TerminalScreen;

namespace {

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
        std::shared_ptr<const TerminalRenderer::Frame> frame;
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
