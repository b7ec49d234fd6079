#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core {

// What a token is asked for: the scopes, and a tenant (none: the credential's own).
struct TokenRequestContext {
    QStringList scopes;
    std::optional<QString> tenantId;

    bool operator==(const TokenRequestContext &) const = default;
};

struct AccessToken {
    QString token;
    QDateTime expiresOn;

    bool operator==(const AccessToken &) const = default;
};

// A source of bearer tokens (the browser sign-in, az login, or a wrapper of one).
class TokenCredential {
public:
    virtual ~TokenCredential() = default;
    // Throws OperationCanceled when the token stops; any other failure is the credential's own.
    virtual QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext context, std::stop_token stop) = 0;
};

} // namespace Tarnwick::Core
