#pragma once

#include <QString>
#include <optional>

namespace Tarnwick::Core {

// The remembered browser account, as the account view reports it.
struct SignInAccount {
    QString userName;
    std::optional<QString> tenantId;

    bool operator==(const SignInAccount &) const = default;

    // "SignInAccount { UserName = ..., TenantId = ... }"; a missing member prints as nothing.
    QString toString() const
    {
        return QStringLiteral("SignInAccount { UserName = %1, TenantId = %2 }")
            .arg(userName, tenantId.value_or(QString()));
    }
};

} // namespace Tarnwick::Core
