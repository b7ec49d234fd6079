#pragma once

#include <assistant/AssistantRecords.h>

#include <QByteArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// One image attached to a question.
class AssistantImageViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the conversation.")
    Q_PROPERTY(QByteArray bytes READ bytes CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText CONSTANT)

public:
    AssistantImageViewModel(Assistant::AssistantImage image, QByteArray bytes, QObject *parent = nullptr);

    const Assistant::AssistantImage &image() const { return m_image; }
    const QByteArray &bytes() const { return m_bytes; }
    QString sizeText() const { return sizeTextOf(m_bytes.size()); }
    // "1.5 MB" above 999,999 bytes, else whole thousands as "999 KB".
    static QString sizeTextOf(qint64 length);

private:
    Assistant::AssistantImage m_image;
    QByteArray m_bytes;
};

} // namespace Tarnwick::Desktop
