#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "desktop-ui/assistant/AssistantViewModel.h"

class QMimeData;
class QQmlEngine;
class QJSEngine;

namespace Tarnwick::Desktop {



// How the assistant panel attaches images: picked or dropped files, a pasted bitmap or files.
class AssistantAttach : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static AssistantAttach *create(QQmlEngine *, QJSEngine *);

    // The media type of a file name's extension, or no value for anything but the four.
    static std::optional<QString> mediaTypeOf(const QString &fileName);
    static QByteArray pngOf(const QImage &image);

    // One file: its extension decides; false when refused (the view model's error says why).
    static bool attachFile(AssistantViewModel *model, const QString &path);
    // The files in order, stopping after the first refused; urls are file URLs.
    Q_INVOKABLE bool attachFiles(Tarnwick::Desktop::AssistantViewModel *model, const QList<QUrl> &urls) const;
    // A bitmap from the clipboard, else its image files; whether something was taken.
    Q_INVOKABLE bool tryAttachClipboard(Tarnwick::Desktop::AssistantViewModel *model) const;
    static bool tryAttach(AssistantViewModel *model, const QMimeData *data);
    // Whether a drag offers files or a bitmap.
    Q_INVOKABLE bool acceptsDrag(const QStringList &formats, bool hasUrls) const;
    // A dropped bitmap's encoded bytes.
    Q_INVOKABLE bool attachBitmap(Tarnwick::Desktop::AssistantViewModel *model, const QByteArray &bytes) const;

private:
    AssistantAttach() = default;
};

} // namespace Tarnwick::Desktop
