#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Shell::Desktop::Views {

// The saved-command rules, for the command window.
class CommandRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The first problem of the command, or an empty text when it may be saved.
    Q_INVOKABLE static QString problem(const QString &command);
};

} // namespace Tarnwick::Shell::Desktop::Views
