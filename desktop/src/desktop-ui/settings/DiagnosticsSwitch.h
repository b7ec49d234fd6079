#pragma once

#include <QString>
#include <optional>

namespace Tarnwick::Desktop {

class SettingsStore;

// Keeps the diagnostics log in step with the saved settings, never turning off a log that
// TARNWICK_DIAGNOSTICS asked for.
class DiagnosticsSwitch {
public:
    DiagnosticsSwitch() = delete;

    static void follow(SettingsStore *store, std::optional<QString> folder = std::nullopt);
    static void apply(bool on, const std::optional<QString> &folder = std::nullopt);
};

} // namespace Tarnwick::Desktop
