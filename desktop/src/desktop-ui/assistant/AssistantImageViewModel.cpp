#include "desktop-ui/assistant/AssistantImageViewModel.h"

#include <QLocale>
#include <cmath>

namespace Tarnwick::Desktop {

AssistantImageViewModel::AssistantImageViewModel(Assistant::AssistantImage image, QByteArray bytes, QObject *parent)
    : QObject(parent)
    , m_image(std::move(image))
    , m_bytes(std::move(bytes))
{
}

QString AssistantImageViewModel::sizeTextOf(qint64 length)
{
    if (length > 999'999) {
        // "0.#": one decimal at most, halves away from zero.
        const double tenths = std::round(double(length) / 100'000.0);
        QString text = QString::number(qint64(tenths) / 10);
        if (qint64(tenths) % 10 != 0)
            text += u'.' + QString::number(qint64(tenths) % 10);
        return text + QStringLiteral(" MB");
    }
    return QString::number(length / 1000) + QStringLiteral(" KB");
}

} // namespace Tarnwick::Desktop
