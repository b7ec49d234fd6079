#include "desktop-ui/assistant/AssistantAttach.h"

#include "desktop-ui/assistant/AssistantViewModel.h"

#include <core/storage/FileReader.h>

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QWindow>

#include <cerrno>
#include <cstring>

namespace Tarnwick::Desktop {

AssistantAttach *AssistantAttach::create(QQmlEngine *, QJSEngine *)
{
    return new AssistantAttach();
}

std::optional<QString> AssistantAttach::mediaTypeOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    const QString extension = fileName.mid(dot).toLower();
    if (extension == QLatin1String(".png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String(".gif"))
        return QStringLiteral("image/gif");
    if (extension == QLatin1String(".webp"))
        return QStringLiteral("image/webp");
    return std::nullopt;
}

QByteArray AssistantAttach::pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool AssistantAttach::attachFile(AssistantViewModel *model, const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const auto mediaType = mediaTypeOf(name);
    if (!mediaType) {
        model->setError(name + QStringLiteral(" is not a PNG, JPEG, GIF or WebP."));
        return false;
    }
    std::optional<QByteArray> bytes;
    QString reason;
    try {
        // Far over the image limit, so that any ordinary picture still gets the limit's own message.
        bytes = Core::FileReader::read(path, 64 * 1024 * 1024);
        if (!bytes)
            reason = QString::fromLocal8Bit(std::strerror(ENOENT));
    } catch (const Core::FileReadError &e) {
        reason = e.reason();
    }
    if (!bytes) {
        model->setError(name + QStringLiteral(" could not be read: ") + reason);
        return false;
    }
    return model->addImage(*mediaType, *bytes);
}

bool AssistantAttach::attachFiles(AssistantViewModel *model, const QList<QUrl> &urls) const
{
    if (!model)
        return false;
    for (const QUrl &url : urls) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        if (QFileInfo(path).isDir())
            continue;
        if (!attachFile(model, path))
            return false;
    }
    return true;
}

bool AssistantAttach::tryAttach(AssistantViewModel *model, const QMimeData *data)
{
    if (!model || !data)
        return false;
    if (const QImage image = imageOf(data); !image.isNull()) {
        model->addImage(QStringLiteral("image/png"), pngOf(image));
        return true;
    }
    QStringList files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isFile() && mediaTypeOf(info.fileName()))
            files.append(info.filePath());
    }
    if (files.isEmpty())
        return false;
    for (const QString &file : files) {
        if (!attachFile(model, file))
            break;
    }
    return true;
}

bool AssistantAttach::tryAttachClipboard(AssistantViewModel *model) const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && tryAttach(model, clipboard->mimeData());
}

bool AssistantAttach::acceptsDrag(const QStringList &formats, bool hasUrls) const
{
    if (hasUrls)
        return true;
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    return std::any_of(formats.begin(), formats.end(), [&](const QString &format) {
        return format == QLatin1String("application/x-qt-image") || readable.contains(format.toLatin1());
    });
}

QImage AssistantAttach::imageOf(const QMimeData *data)
{
    QImage image;
    if (data->hasImage())
        image = qvariant_cast<QImage>(data->imageData());
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString &format : data->formats()) {
        if (!image.isNull())
            break;
        if (readable.contains(format.toLatin1()))
            image = QImage::fromData(data->data(format));
    }
    return image;
}

void AssistantAttach::watchDrops(QWindow *window)
{
    if (window)
        window->installEventFilter(this);
}

bool AssistantAttach::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Drop)
        m_dropping = static_cast<QDropEvent *>(event)->mimeData();
    return false;
}

bool AssistantAttach::attachDroppedBitmap(AssistantViewModel *model) const
{
    if (!model || !m_dropping)
        return false;
    const QImage image = imageOf(m_dropping);
    if (image.isNull()) {
        model->setError(QStringLiteral("The dropped image could not be read."));
        return false;
    }
    model->addImage(QStringLiteral("image/png"), pngOf(image));
    return true;
}

} // namespace Tarnwick::Desktop
