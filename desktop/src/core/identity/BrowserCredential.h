#pragma once

#include "core/identity/AuthenticationRecord.h"
#include "core/config/Configuration.h"
#include "core/identity/TokenCache.h"
#include "core/identity/TokenCredential.h"

#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace Tarnwick::Core {

class HttpClient;

// Browser sign-in to the Microsoft identity platform: the authorization code flow with PKCE
// through the system browser and a loopback redirect, then tokens silently from the token cache
// with the refresh-token grant. Use it on the thread that made it (the UI thread).
class BrowserCredential : public TokenCredential {
public:
    // Opens the address in the user's browser; false when it could not.
    using Launcher = std::function<bool(const QUrl &)>;

    struct Options {
        QUrl authority {QString::fromLatin1(Configuration::EntraAuthority)};
        QString tenantId = QString::fromLatin1(Configuration::EntraTenant);
        QString clientId = QString::fromLatin1(Configuration::EntraClientId);
        // The remembered account. One made for another authority or client reads as none, so
        // that no token is ever sent to an address taken from the record.
        std::optional<AuthenticationRecord> authenticationRecord;
        // When set, a token that cannot be had silently fails with
        // AuthenticationRequiredException instead of opening the browser.
        bool disableAutomaticAuthentication = false;
        // Tenants other than the home one that tokens may be asked for; "*" allows any.
        QStringList additionallyAllowedTenants;
        // Null: the program's cache, TokenCache::shared().
        std::shared_ptr<TokenCache> tokenCache;
        // Null: the system browser.
        Launcher launcher;
        // Null: a client of its own.
        std::shared_ptr<HttpClient> httpClient;
    };

    explicit BrowserCredential(Options options);
    ~BrowserCredential() override;

    // Signs in through the browser for the context's scopes, fills the token cache and returns
    // the account record. Fails with AuthenticationFailedException (a TokenCachePersistenceException
    // inside when the cache cannot be kept), OperationCanceled when stopped.
    QCoro::Task<AuthenticationRecord> authenticateAsync(TokenRequestContext context, std::stop_token stop);

    // A token from the cache, refreshed when needed. Without a usable sign-in: the browser, or
    // AuthenticationRequiredException when automatic authentication is disabled.
    QCoro::Task<AccessToken> getTokenAsync(TokenRequestContext context, std::stop_token stop) override;

    // The authority as a record names it: host, and ":port" when not the scheme's default.
    static QString authorityName(const QUrl &authority);

private:
    struct Grant;
    QString resolveTenant(const TokenRequestContext &context) const;
    QUrl endpoint(const QString &tenant, const QString &leaf) const;
    QCoro::Task<Grant> redeemAsync(QList<QPair<QString, QString>> form, QString tenant, std::stop_token stop);
    QCoro::Task<AccessToken> refreshAsync(TokenRequestContext context, QString tenant, std::stop_token stop);

    Options m_options;
    std::optional<AuthenticationRecord> m_record;
    std::shared_ptr<TokenCache> m_cache;
    std::shared_ptr<HttpClient> m_http;
};

} // namespace Tarnwick::Core
