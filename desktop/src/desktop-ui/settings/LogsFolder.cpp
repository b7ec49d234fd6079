#include "desktop-ui/settings/LogsFolder.h"

#include <core/storage/TarnwickPaths.h>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWindow>

#include <cerrno>
#include <sys/stat.h>

namespace Tarnwick::Desktop {

namespace {

// Makes the folder and its missing parents, each private to the user.
bool makeFolder(const QString &folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent != folder && !makeFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

QCoro::Task<void> LogsFolder::openAsync(QWindow *window)
{
    if (!window)
        co_return;
    const QString folder = QDir(Core::TarnwickPaths::appDataFolder()).filePath(QStringLiteral("logs"));
    if (!makeFolder(folder) || !QFileInfo(folder).isDir())
        co_return;
    // The launcher hands the folder to the desktop; its answer is not looked at.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace Tarnwick::Desktop
