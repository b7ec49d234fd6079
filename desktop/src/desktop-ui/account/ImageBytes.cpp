#include "desktop-ui/account/ImageBytes.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QJSEngine>
#include <QPointer>

namespace Tarnwick::Desktop {

ImageBytes *ImageBytes::instance()
{
    static QPointer<ImageBytes> shared;
    if (!shared) {
        shared = new ImageBytes();
        if (QCoreApplication::instance())
            shared->setParent(QCoreApplication::instance());
    }
    return shared;
}

ImageBytes *ImageBytes::create(QQmlEngine *, QJSEngine *)
{
    ImageBytes *shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

QVariant ImageBytes::convert(const QVariant &value) const
{
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty())
        return {};
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QImageReader reader(&stream);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return image;
}

} // namespace Tarnwick::Desktop
