#include "shell/subscriptions/AzureSubscription.h"

namespace Tarnwick::Shell {

QString AzureSubscription::toString() const
{
    return QStringLiteral("AzureSubscription { Id = ") + id + QStringLiteral(", Name = ") + name
        + QStringLiteral(", TenantId = ") + tenantId + QStringLiteral(", State = ") + state + QStringLiteral(" }");
}

} // namespace Tarnwick::Shell
