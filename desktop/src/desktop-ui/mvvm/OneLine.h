#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Desktop {

// Text from outside shown on one line: every control character and line or paragraph separator
// becomes the replacement mark U+FFFD, which the program's fonts draw, so the text neither breaks
// into lines nor shows empty boxes, and eliding still cuts it at the edge.
class OneLine : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString of(const QString &text);
};

} // namespace Tarnwick::Desktop
