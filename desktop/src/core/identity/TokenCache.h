#pragma once

#include "core/identity/TokenCredential.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Tarnwick::Core {

namespace Identity {
class ISecretStore;
}

// The browser sign-in's tokens. Refresh tokens are kept in the system's protected storage, as
// one JSON entry named for the cache, and never anywhere else; access tokens live only in memory.
// Safe to use from any thread.
class TokenCache {
public:
    // Reads and writes the cache's one stored entry. read gives a null string when there is
    // nothing (or the storage cannot be read); write throws when the storage cannot be written.
    struct Storage {
        std::function<QString()> read;
        std::function<void(const QString &)> write;
    };

    TokenCache(QString name, Storage storage);

    // A cache kept as one entry of a secret store; writes fail with the store's
    // SecureStoreUnavailableException inside a TokenCachePersistenceException.
    static std::shared_ptr<TokenCache> overSecretStore(
        const QString &name, std::shared_ptr<Identity::ISecretStore> store);
    // The program's cache, "tarnwick", in the OS secret store.
    static std::shared_ptr<TokenCache> shared();
    // The entry name in the secret store for a cache of that name.
    static QString entryName(const QString &cacheName);

    const QString &name() const { return m_name; }

    // The refresh token kept for the account at that authority and client; null when none.
    QString refreshToken(const QString &authority, const QString &clientId, const QString &homeAccountId) const;
    // Throws TokenCachePersistenceException (with the storage's failure inside) when it cannot
    // be kept.
    void saveRefreshToken(
        const QString &authority, const QString &clientId, const QString &homeAccountId, const QString &refreshToken);
    // Forgets a refresh token the authority no longer takes; best effort.
    void removeRefreshToken(const QString &authority, const QString &clientId, const QString &homeAccountId);

    // An access token still good for at least five minutes, for the account, tenant and scopes.
    std::optional<AccessToken> accessToken(
        const QString &homeAccountId, const QString &tenant, const QStringList &scopes) const;
    void saveAccessToken(
        const QString &homeAccountId, const QString &tenant, const QStringList &scopes, const AccessToken &token);

private:
    QString m_name;
    Storage m_storage;
    mutable std::mutex m_mutex;
    QHash<QString, AccessToken> m_accessTokens;
};

} // namespace Tarnwick::Core
