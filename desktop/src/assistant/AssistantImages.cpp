#include "AssistantImages.h"

#include "AssistantException.h"

#include <QLocale>

namespace Tarnwick::Assistant {

const QStringList AssistantImages::MediaTypes {QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
    QStringLiteral("image/gif"), QStringLiteral("image/webp")};

qint64 AssistantImages::bytesOf(const QString &data)
{
    qint64 bytes = qint64(data.size()) * 3 / 4;
    if (data.size() >= 2 && data.endsWith(QLatin1String("==")))
        bytes -= 2;
    else if (data.endsWith(u'='))
        bytes -= 1;
    return bytes;
}

bool AssistantImages::isBase64(const QString &text)
{
    qsizetype count = 0;
    int padding = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        if (c == u'=') {
            if (++padding > 2)
                return false;
        } else {
            const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                || c == u'+' || c == u'/';
            if (!alphabet || padding > 0)
                return false;
        }
        ++count;
    }
    return count > 0 && count % 4 == 0;
}

void AssistantImages::check(const ReadOnlyList<AssistantImage> &images)
{
    if (images)
        check(*images);
}

void AssistantImages::check(const QList<AssistantImage> &images)
{
    if (images.size() > MaxCount)
        throw AssistantException(
            QStringLiteral("A question can carry up to %1 images; this one has %2.").arg(MaxCount).arg(images.size()));
    for (const auto &image : images) {
        bool known = false;
        for (const auto &type : MediaTypes)
            known = known || image.mediaType.compare(type, Qt::CaseInsensitive) == 0;
        if (!known)
            throw AssistantException(
                QStringLiteral("An image must be a PNG, JPEG, GIF or WebP, not %1.").arg(image.mediaType));
        if (image.data.trimmed().isEmpty() || !isBase64(image.data))
            throw AssistantException(QStringLiteral("An image's data is not base64."));
        const qint64 bytes = bytesOf(image.data);
        if (bytes > MaxBytes) {
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            QString size = locale.toString(double(bytes) / 1'000'000.0, 'f', 1);
            const QString zero = locale.decimalPoint() + QLatin1Char('0');
            if (size.endsWith(zero))
                size.chop(zero.size());
            throw AssistantException(
                QStringLiteral("An image can be up to %1 MB; this one is %2 MB.").arg(MaxBytes / 1'000'000).arg(size));
        }
    }
}

} // namespace Tarnwick::Assistant
