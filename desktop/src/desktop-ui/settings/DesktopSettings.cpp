#include "desktop-ui/settings/DesktopSettings.h"

namespace Tarnwick::Desktop {

QString themeChoiceName(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::System:
        return QStringLiteral("System");
    case ThemeChoice::Light:
        return QStringLiteral("Light");
    case ThemeChoice::Dark:
        return QStringLiteral("Dark");
    }
    return QString::number(static_cast<std::int32_t>(choice));
}

QString DesktopSettings::toString() const
{
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringLiteral("DesktopSettings { TenantId = %1, RulesFile = %2, UseAzureCli = %3, Theme = %4, "
                          "Diagnostics = %5 }")
        .arg(tenantId.value_or(QString()), rulesFile.value_or(QString()), flag(useAzureCli), themeChoiceName(theme),
            flag(diagnostics));
}

} // namespace Tarnwick::Desktop
