#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QWindow>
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
    // Whether a drag offers files or a bitmap in a form that can be read.
    Q_INVOKABLE bool acceptsDrag(const QStringList &formats, bool hasUrls) const;
    // The bitmap of what a drag or the clipboard holds, in whichever form it is offered; null when none reads.
    static QImage imageOf(const QMimeData *data);
    // Lets the panel read the data of drops on this window (QML's drop event gives bytes, never a bitmap).
    Q_INVOKABLE void watchDrops(QWindow *window);
    // The bitmap of the drop being delivered; a bitmap that does not read is said on the error line.
    Q_INVOKABLE bool attachDroppedBitmap(Tarnwick::Desktop::AssistantViewModel *model) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AssistantAttach() = default;

    QPointer<const QMimeData> m_dropping;
};

} // namespace Tarnwick::Desktop
