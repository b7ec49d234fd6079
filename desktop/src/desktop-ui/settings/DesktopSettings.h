#pragma once

#include "desktop-ui/settings/ThemeChoice.h"

#include <QString>
#include <optional>

namespace Tarnwick::Desktop {

// The desktop settings in force; an immutable value.
struct DesktopSettings {
    std::optional<QString> tenantId;
    std::optional<QString> rulesFile;
    bool useAzureCli = false;
    ThemeChoice theme = ThemeChoice::System;
    bool diagnostics = false;

    bool operator==(const DesktopSettings &) const = default;
    QString toString() const;
};

} // namespace Tarnwick::Desktop
