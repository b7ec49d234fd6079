#include "core/storage/TarnwickPaths.h"

#include <QDir>

namespace Tarnwick::Core {

QString TarnwickPaths::appDataFolder()
{
    // XDG_DATA_HOME counts only when it is an absolute path.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Tarnwick"));
}

} // namespace Tarnwick::Core
