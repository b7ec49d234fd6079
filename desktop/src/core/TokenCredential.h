#pragma once

// Provisional: replaced by the shared definition when it lands.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core {

struct TokenRequestContext {
    QStringList scopes;
    std::optional<QString> tenantId;
};

struct AccessToken {
    QString token;
    QDateTime expiresOn;
};

class TokenCredential {
public:
    virtual ~TokenCredential() = default;
    virtual QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext context, std::stop_token stop) = 0;
};

} // namespace Tarnwick::Core
