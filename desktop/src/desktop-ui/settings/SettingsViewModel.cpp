#include "desktop-ui/settings/SettingsViewModel.h"

#include "desktop-ui/settings/LogsFolder.h"
#include "desktop-ui/settings/SettingsStore.h"
#include "desktop-ui/settings/StoreFile.h"

#include <core/async/Async.h>
#include <core/storage/TarnwickPaths.h>

#include <QDir>
#include <QFileInfo>

namespace Tarnwick::Desktop {

namespace {

// The list's order: Light, Dark, System.
constexpr ThemeChoice themeAt[] = {ThemeChoice::Light, ThemeChoice::Dark, ThemeChoice::System};

int indexOf(ThemeChoice theme)
{
    for (int i = 0; i < 3; ++i) {
        if (themeAt[i] == theme)
            return i;
    }
    return -1;
}

} // namespace

SettingsViewModel::SettingsViewModel(SettingsStore *store, bool showRulesFile, QObject *parent)
    : ViewModelBase(parent)
    , m_store(store)
    , m_showRulesFile(showRulesFile)
{
    const DesktopSettings &current = store->current();
    m_tenantId = current.tenantId.value_or(QString());
    m_rulesFile = current.rulesFile.value_or(QString());
    m_useAzureCli = current.useAzureCli;
    m_themeIndex = indexOf(current.theme);
    m_diagnostics = current.diagnostics;
}

QStringList SettingsViewModel::themeNames()
{
    return {QStringLiteral("Light"), QStringLiteral("Dark"), QStringLiteral("System")};
}

void SettingsViewModel::setTenantId(const QString &value)
{
    setField(m_tenantId, value, QStringLiteral("TenantId"), [this] { emit tenantIdChanged(); });
}

void SettingsViewModel::setRulesFile(const QString &value)
{
    setField(m_rulesFile, value, QStringLiteral("RulesFile"), [this] { emit rulesFileChanged(); });
}

void SettingsViewModel::setThemeIndex(int value)
{
    setField(m_themeIndex, value, QStringLiteral("ThemeIndex"), [this] { emit themeIndexChanged(); });
}

void SettingsViewModel::setUseAzureCli(bool value)
{
    setField(m_useAzureCli, value, QStringLiteral("UseAzureCli"), [this] { emit useAzureCliChanged(); });
}

void SettingsViewModel::setDiagnostics(bool value)
{
    setField(m_diagnostics, value, QStringLiteral("Diagnostics"), [this] { emit diagnosticsChanged(); });
}

void SettingsViewModel::setError(std::optional<QString> error)
{
    setField(m_error, std::move(error), QStringLiteral("Error"), [this] { emit errorChanged(); });
}

QString SettingsViewModel::logsFolder()
{
    return QDir(Core::TarnwickPaths::appDataFolder()).filePath(QStringLiteral("logs"));
}

void SettingsViewModel::save()
{
    const QString rules = m_rulesFile.trimmed();
    if (m_showRulesFile && !rules.isEmpty() && !QFileInfo::exists(rules)) {
        setError(QStringLiteral("Rules file not found: ") + rules);
        return;
    }
    DesktopSettings settings;
    const QString tenant = m_tenantId.trimmed();
    if (!tenant.isEmpty())
        settings.tenantId = tenant;
    if (!rules.isEmpty())
        settings.rulesFile = rules;
    settings.useAzureCli = m_useAzureCli;
    settings.theme = m_themeIndex >= 0 && m_themeIndex < 3 ? themeAt[m_themeIndex] : ThemeChoice::System;
    settings.diagnostics = m_diagnostics;
    try {
        m_store->save(settings);
    } catch (const FileError &failure) {
        setError(QStringLiteral("Could not save the settings: ") + failure.message());
        return;
    } catch (...) {
        // Not a failure of the write: no QML frame may see it, so it goes where unexpected ones go.
        Core::reportUiFailure(std::current_exception(), QStringLiteral("SettingsViewModel.save"));
        return;
    }
    emit saved();
}

void SettingsViewModel::openLogs(QWindow *window) const
{
    Core::startFromUi(LogsFolder::openAsync(window), QStringLiteral("SettingsViewModel.openLogs"));
}

} // namespace Tarnwick::Desktop
