#pragma once

#include <QString>

namespace Tarnwick::Shell {

// One Azure subscription as the list shows it; no member is null.
struct AzureSubscription {
    QString id;
    // The display name, or the id when the name is missing or empty.
    QString name;
    QString tenantId;
    // As the service spells it (Enabled, Disabled, ...), or empty.
    QString state;

    bool operator==(const AzureSubscription &) const = default;
    QString toString() const;
};

} // namespace Tarnwick::Shell
