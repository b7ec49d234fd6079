#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// Draws a bitmap (from ImageBytes) filling the item while keeping its aspect, so it is cropped
// rather than distorted; with circle set, only the inscribed circle is drawn.
class BitmapView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool circle READ circle WRITE setCircle NOTIFY circleChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY imageChanged)

public:
    explicit BitmapView(QQuickItem *parent = nullptr);

    QVariant image() const { return m_image.isNull() ? QVariant() : QVariant(m_image); }
    void setImage(const QVariant &image);
    bool hasImage() const { return !m_image.isNull(); }
    bool circle() const { return m_circle; }
    void setCircle(bool circle);

    void paint(QPainter *painter) override;

signals:
    void imageChanged();
    void circleChanged();

private:
    QImage m_image;
    bool m_circle = false;
};

} // namespace Tarnwick::Desktop
