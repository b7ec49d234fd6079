#pragma once

#include "core/identity/TokenCredential.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>

namespace Tarnwick::Core {

// Tokens of whoever is signed in to the az command line, from `az account get-access-token`.
class AzureCliCredential : public TokenCredential {
public:
    struct Options {
        QString program = QStringLiteral("az");
        std::chrono::milliseconds processTimeout {60000};
    };

    AzureCliCredential();
    explicit AzureCliCredential(Options options);

    // Fails with CredentialUnavailableException when az is missing or not signed in, with
    // AuthenticationFailedException for any other failure (a time-out among them), and with
    // OperationCanceled when stopped; a stopped or timed-out az is killed with all its children.
    QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext context, std::stop_token stop) override;

    // The arguments for one scope (".../.default" or a bare resource) and an optional tenant;
    // throws std::invalid_argument for anything but exactly one well-formed scope or a
    // well-formed tenant id.
    static QStringList arguments(const QStringList &scopes, const QString &tenantId);
    // Reads az's JSON answer; takes "expires_on" (seconds since the epoch) when present, else
    // "expiresOn" (local time). Throws AuthenticationFailedException when it cannot be read.
    static AccessToken parseOutput(const QByteArray &output);

private:
    Options m_options;
};

} // namespace Tarnwick::Core
