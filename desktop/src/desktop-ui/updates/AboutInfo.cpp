#include "desktop-ui/updates/AboutInfo.h"

#include <core/config/Configuration.h>
#include <core/config/TarnwickLinks.h>
#include <core/updates/UpdateClient.h>

#include <QJSEngine>

namespace Tarnwick::Desktop {

AboutInfo *AboutInfo::create(QQmlEngine *, QJSEngine *)
{
    return new AboutInfo();
}

QString AboutInfo::version()
{
    const auto parts = Core::Updates::UpdateClient::parseVersion(Core::Updates::UpdateClient::runningVersion());
    if (!parts)
        return {};
    return QStringLiteral("%1.%2.%3").arg(parts->value(0)).arg(parts->value(1)).arg(parts->value(2));
}

QString AboutInfo::versionText()
{
    const QString running = version();
    return QStringLiteral("Version ") + (running.isEmpty() ? QStringLiteral("unknown") : running);
}

QString AboutInfo::websiteText()
{
    return QString::fromLatin1(Core::Configuration::WebsiteText);
}

QString AboutInfo::websiteAddress()
{
    return QString::fromLatin1(Core::Configuration::Website);
}

QString AboutInfo::supportText()
{
    return QString::fromLatin1(Core::Configuration::SupportMailbox).remove(QStringLiteral("mailto:"));
}

QString AboutInfo::supportLink(const QString &name)
{
    return Core::TarnwickLinks::supportMail(name + QLatin1Char(' ') + version());
}

} // namespace Tarnwick::Desktop
