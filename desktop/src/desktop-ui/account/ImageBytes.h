#pragma once

#include <QImage>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Tarnwick::Desktop {

// Turns the bytes of an encoded image (PNG, JPEG, GIF, BMP...) into a bitmap; views share the
// one instance (the account photo, the assistant's thumbnails).
class ImageBytes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static ImageBytes *instance();
    static ImageBytes *create(QQmlEngine *, QJSEngine *);

    // A QImage, or null for anything but non-empty bytes the toolkit can decode. Never fails.
    Q_INVOKABLE QVariant convert(const QVariant &value) const;

private:
    ImageBytes() = default;
};

} // namespace Tarnwick::Desktop
