#include "Tarnwick.Shell.Desktop/windows/ShellLinks.h"

#include <core/config/Configuration.h>
#include <core/config/TarnwickLinks.h>

#include <QUrl>

namespace Tarnwick::Shell::Desktop::Views {

QString ShellLinks::cloudShellHost()
{
    return QUrl(QString::fromLatin1(Core::Configuration::CloudShellPage)).host();
}

QString ShellLinks::help(const QString &topic)
{
    return Core::TarnwickLinks::help(topic);
}

} // namespace Tarnwick::Shell::Desktop::Views
