#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// Over a plain-text TextEdit (its target): shows a line of prose with its `code` spans in the
// monospace font on a background. The text is never read as markup: the backticks are dropped
// and the spans are formatted through the document, so nothing the model writes can load a
// resource or change how the rest is read.
class InlineCode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)

public:
    static const QString MonoFamilies;

    explicit InlineCode(QObject *parent = nullptr);

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);

    // The text shown for a line: the spans' texts one after another.
    static QString shownText(const QString &text);

signals:
    void textChanged();
    void backgroundChanged();
    void targetChanged();

private:
    void render();

    QPointer<QObject> m_target;
    QString m_text;
    QColor m_background;
    QMetaObject::Connection m_waiting;
};

} // namespace Tarnwick::Desktop
