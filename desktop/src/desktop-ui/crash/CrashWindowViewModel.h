#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QWindow>

namespace Tarnwick::Desktop {

// What the crash window shows, and its three actions: copy the details, mail support, open the logs folder.
class CrashWindowViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the crash handler.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString headingText READ headingText CONSTANT)
    Q_PROPERTY(QString noteText READ noteText CONSTANT)
    Q_PROPERTY(QString details READ details CONSTANT)
    Q_PROPERTY(QString emailToolTip READ emailToolTip CONSTANT)
    Q_PROPERTY(QString mailSubject READ mailSubject CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

public:
    // The look-alike that design tools show.
    explicit CrashWindowViewModel(QObject *parent = nullptr);
    // lastTime: the report is of a crash that ended the previous run.
    CrashWindowViewModel(const QString &productName, const QString &details, bool lastTime, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString headingText() const { return m_heading; }
    QString noteText() const { return m_note; }
    QString details() const { return m_details; }
    QString emailToolTip() const;
    QString mailSubject() const { return m_mailSubject; }
    QString statusText() const { return m_status; }

    // Puts the details on the clipboard as plain text, then says so.
    Q_INVOKABLE void copy();
    // Opens a mail to support with the subject through the desktop's launcher.
    Q_INVOKABLE void email();
    Q_INVOKABLE void openLogs(QWindow *window);

signals:
    void statusTextChanged();

private:
    QString m_title;
    QString m_heading;
    QString m_note;
    QString m_details;
    QString m_mailSubject = QStringLiteral("Tarnwick crash");
    QString m_status;
};

} // namespace Tarnwick::Desktop
