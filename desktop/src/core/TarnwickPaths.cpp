#include "TarnwickPaths.h"

#include <QDir>

namespace Tarnwick::Core {

QString TarnwickPaths::appDataFolder()
{
    // The base directory specification ignores an empty or relative value.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Tarnwick"));
}

} // namespace Tarnwick::Core
