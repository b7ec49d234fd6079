#include "desktop-ui/account/BitmapView.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace Tarnwick::Desktop {

BitmapView::BitmapView(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BitmapView::setImage(const QVariant &image)
{
    const QImage next = image.value<QImage>();
    if (next.isNull() && m_image.isNull())
        return;
    m_image = next;
    emit imageChanged();
    update();
}

void BitmapView::setCircle(bool circle)
{
    if (m_circle == circle)
        return;
    m_circle = circle;
    emit circleChanged();
    update();
}

void BitmapView::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QRectF target(0, 0, width(), height());
    if (m_circle) {
        // A circle even when the item is not square.
        const qreal side = std::min(width(), height());
        target = QRectF((width() - side) / 2, (height() - side) / 2, side, side);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_circle) {
        QPainterPath clip;
        clip.addEllipse(target);
        painter->setClipPath(clip);
    }
    // The part of the image with the item's aspect, centred.
    const QSizeF shown = QSizeF(target.size()).scaled(m_image.size(), Qt::KeepAspectRatio);
    const QRectF source((m_image.width() - shown.width()) / 2, (m_image.height() - shown.height()) / 2,
        shown.width(), shown.height());
    painter->drawImage(target, m_image, source);
}

} // namespace Tarnwick::Desktop
