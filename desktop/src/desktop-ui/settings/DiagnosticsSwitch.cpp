#include "desktop-ui/settings/DiagnosticsSwitch.h"

#include "desktop-ui/settings/SettingsStore.h"

#include <core/diagnostics/DiagnosticLog.h>

namespace Tarnwick::Desktop {

using Core::Diagnostics::DiagnosticLog;

void DiagnosticsSwitch::apply(bool on, const std::optional<QString> &folder)
{
    if (on) {
        DiagnosticLog::turnOn(folder);
        return;
    }
    std::optional<QString> asked;
    if (qEnvironmentVariableIsSet("TARNWICK_DIAGNOSTICS"))
        asked = qEnvironmentVariable("TARNWICK_DIAGNOSTICS");
    if (DiagnosticLog::isOn() && !DiagnosticLog::isAskedFor(asked))
        DiagnosticLog::turnOff();
}

void DiagnosticsSwitch::follow(SettingsStore *store, std::optional<QString> folder)
{
    apply(store->current().diagnostics, folder);
    QObject::connect(
        store, &SettingsStore::changed, store, [store, folder] { apply(store->current().diagnostics, folder); });
}

} // namespace Tarnwick::Desktop
