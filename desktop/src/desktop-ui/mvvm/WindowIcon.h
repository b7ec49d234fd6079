#pragma once

#include <QIcon>
#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// The program's icon (Assets/tarnwick-<size>.png, drawn from Assets/tarnwick.svg).
class WindowIcon : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static QIcon icon();
    // Gives a window the program's icon.
    Q_INVOKABLE static void apply(QWindow *window);
};

} // namespace Tarnwick::Desktop
