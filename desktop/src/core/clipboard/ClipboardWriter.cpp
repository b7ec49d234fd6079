#include "core/clipboard/ClipboardWriter.h"

#include "core/Error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Tarnwick::Core {

bool ClipboardWriter::setText(const QString &text)
{
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
        ? QGuiApplication::clipboard()
        : nullptr;
    if (!clipboard)
        throw Error(QStringLiteral("The clipboard is not available."));
    auto *data = new QMimeData();
    data->setText(text);
    data->setData(QString::fromLatin1(HintFormat), QByteArray(HintValue));
    clipboard->setMimeData(data, QClipboard::Clipboard); // the clipboard owns the data from here
    return true;
}

} // namespace Tarnwick::Core
