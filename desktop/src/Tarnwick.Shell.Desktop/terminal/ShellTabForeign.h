#pragma once

#include "shell/tab/ShellTab.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarnwick::Shell::Desktop::Views {

// The shell library has no QML module of its own: its tab is known to QML (and to qmllint) from
// here, only as the type of the properties that hand it on.
struct ShellTabForeign {
    Q_GADGET
    QML_FOREIGN(Tarnwick::Shell::ShellTab)
    QML_ANONYMOUS
};

} // namespace Tarnwick::Shell::Desktop::Views
