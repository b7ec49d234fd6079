#include "Tarnwick.Shell.Desktop/terminal/TerminalView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cmath>

namespace Tarnwick::Shell::Desktop::Views {

using Terminal::TerminalScreen;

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
    setFillColor(TerminalRenderer::background());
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
    auto glyphs = std::make_shared<TerminalRenderer::Glyphs>();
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
    auto frame = std::make_shared<TerminalRenderer::Frame>();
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
    std::shared_ptr<const TerminalRenderer::Frame> before;
    {
        std::lock_guard lock(m_frameMutex);
        before = std::move(m_frame);
        m_frame = frame;
    }
    bool nothing = false;
    const std::optional<std::pair<int, int>> rows
        = before && !m_fullRedraw ? TerminalRenderer::changedRows(*before, *frame, nothing) : std::nullopt;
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

void TerminalView::paint(QPainter *painter)
{
    std::shared_ptr<const TerminalRenderer::Frame> frame;
    {
        std::lock_guard lock(m_frameMutex);
        frame = m_frame;
    }
    m_renderer.paint(*painter, frame.get(), size());
}

} // namespace Tarnwick::Shell::Desktop::Views
