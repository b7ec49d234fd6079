#pragma once

#include "Tarnwick.Shell.Desktop/terminal/TerminalRenderer.h"
#include "shell/tab/ShellTab.h"
#include "shell/terminal/TerminalScreen.h"

#include <QFont>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QKeyEvent;

namespace Tarnwick::Shell::Desktop::Views {

// The drawn terminal of one tab: shows the tab's screen from snapshots, turns keys, typed text,
// pastes and wheel notches into input, selects and copies text and scrolls back through the
// scrollback. Lives on the UI thread; only the screen's change handler runs elsewhere, and the
// drawing (which may run on the render thread) reads nothing but a frame made on the UI thread.
// Its input, selection and scrolling are in TerminalInput.cpp; the drawing is TerminalRenderer's.
class TerminalView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Tarnwick::Shell::ShellTab *tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(int viewOffset READ viewOffset NOTIFY viewOffsetChanged)
    Q_PROPERTY(double cellWidth READ cellWidth NOTIFY cellSizeChanged)
    Q_PROPERTY(double cellHeight READ cellHeight NOTIFY cellSizeChanged)
    Q_PROPERTY(QObject *contextMenu READ contextMenu CONSTANT)

public:
    using Position = TerminalPosition;

    static constexpr double Margin = TerminalRenderer::Margin;
    static const QString &fontFamily();
    // Columns and rows a control of this size shows.
    static QSize gridSize(QSizeF size, double cellWidth, double cellHeight);

    explicit TerminalView(QQuickItem *parent = nullptr);
    ~TerminalView() override;

    ShellTab *tab() const { return m_tab; }
    void setTab(ShellTab *tab);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    bool hasSelection() const;
    int viewOffset() const { return m_viewOffset; }
    double cellWidth() const { return m_cellWidth; }
    double cellHeight() const { return m_cellHeight; }
    QObject *contextMenu() const { return m_contextMenu; }

    // The clipboard here answers at once, so both finish before they return.
    Q_INVOKABLE void copyAsync();
    Q_INVOKABLE void pasteAsync();
    Q_INVOKABLE void selectAll();

    // Positive lines go back into the history.
    void scrollBy(int lines);
    Position viewCellAt(QPointF point) const;
    Position cellAt(QPointF point) const;
    QString selectedText() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void tabChanged();
    void fontSizeChanged();
    void selectionChanged();
    void viewOffsetChanged();
    void cellSizeChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    void componentComplete() override;

private:
    enum class KeyAction { None, Copy, Paste, ToWindow, PageUp, PageDown, Send };
    struct KeyDecision {
        KeyAction action = KeyAction::None;
        QString sequence;
    };
    // What the screen's change handler reaches: cleared when the view goes, so that a handler
    // still running on another thread posts nothing to it.
    struct Link {
        std::mutex mutex;
        TerminalView *view = nullptr;
        std::atomic<int> redrawQueued {0};
    };
    static void onScreenChanged(const std::shared_ptr<Link> &link);
    void listen(ShellTab *tab);
    void measure();
    void sendSize();
    void redraw();
    // Keeps a scrolled-back view on the same lines as the scrollback grows.
    void followScrollback();
    void clearSelection();
    void send(const QString &text);
    bool textInput(const QString &text);
    KeyDecision decide(const QKeyEvent *event) const;
    std::optional<std::pair<Position, Position>> orderedSelection() const;
    std::shared_ptr<Terminal::TerminalScreen> screen() const;
    void openContextMenu(QPointF position);

    std::shared_ptr<Link> m_link;
    QPointer<ShellTab> m_tab;
    ShellTab *m_listenedTab = nullptr;
    std::shared_ptr<Terminal::TerminalScreen> m_listenedScreen;
    Terminal::TerminalScreen::HandlerId m_handlerId = 0;
    double m_fontSize = 14;
    double m_cellWidth = 8;
    double m_cellHeight = 16;
    double m_ascent = 12;
    QFont m_fonts[4];
    std::shared_ptr<TerminalRenderer::Glyphs> m_glyphs;
    int m_viewOffset = 0;
    int m_lastScrollbackCount = 0;
    std::optional<Position> m_anchor;
    std::optional<Position> m_end;
    bool m_selecting = false;
    bool m_swallowNextText = false;
    QObject *m_contextMenu = nullptr;

    std::mutex m_frameMutex;
    std::shared_ptr<const TerminalRenderer::Frame> m_frame;
    // Only a polish that redraws everything may skip comparing with the frame before.
    bool m_fullRedraw = true;
    // Used only by the drawing.
    TerminalRenderer m_renderer;
};

} // namespace Tarnwick::Shell::Desktop::Views
