#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Shell::Desktop::Views {

// The outward addresses the main window names or opens.
class ShellLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString cloudShellHost READ cloudShellHost CONSTANT)

public:
    using QObject::QObject;

    // The host of the page where a user sets Cloud Shell up.
    static QString cloudShellHost();
    Q_INVOKABLE static QString help(const QString &topic);
};

} // namespace Tarnwick::Shell::Desktop::Views
