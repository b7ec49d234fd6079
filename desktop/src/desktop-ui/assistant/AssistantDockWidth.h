#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace Tarnwick::Desktop {

// The docked assistant's width, kept between runs in "assistant-dock.txt".
class AssistantDockWidth : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr double Default = 400;
    static constexpr double Minimum = 300;

    static AssistantDockWidth *create(QQmlEngine *, QJSEngine *);

    // The file's path, fixed the first time it is asked for.
    static QString path();
    // The width to start with: the file's number when it is finite and at least 300, else 400.
    Q_INVOKABLE static double loadWidth();
    // Writes the width rounded half to even; a failed write is ignored.
    Q_INVOKABLE static void saveWidth(double width);
    // The width after dragging the left edge by dx within a window that wide (0: no window).
    Q_INVOKABLE static double dragged(double width, double dx, double windowWidth);

private:
    AssistantDockWidth() = default;
};

} // namespace Tarnwick::Desktop
