#pragma once

#include "TokenCredential.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core {

// The account a browser sign-in remembers.
struct SignInAccount {
    QString userName;
    std::optional<QString> tenantId;

    bool operator==(const SignInAccount &) const = default;
    QString toString() const
    {
        return QStringLiteral("SignInAccount { UserName = %1, TenantId = %2 }")
            .arg(userName, tenantId.value_or(QString()));
    }
};

// The program's Azure identity: the credential every Azure caller uses, the browser sign-in,
// the remembered account and the sign-out.
class ISignInService {
public:
    virtual ~ISignInService() = default;

    virtual QCoro::Task<std::shared_ptr<TokenCredential>> getCredentialAsync(bool useAzureCli, std::stop_token stop)
        = 0;
    virtual QCoro::Task<SignInAccount> signInAsync(std::stop_token stop) = 0;
    virtual QCoro::Task<std::optional<SignInAccount>> getAccountAsync(std::stop_token stop) = 0;
    // True when a remembered sign-in was forgotten.
    virtual bool signOut() = 0;
};

} // namespace Tarnwick::Core
