#include "core/identity/TokenCache.h"

#include "core/identity/OsSecretStore.h"
#include "core/identity/TokenCachePersistenceException.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Tarnwick::Core {

namespace {

QString accountKey(const QString &authority, const QString &clientId, const QString &homeAccountId)
{
    return authority.toLower() + QLatin1Char('|') + clientId.toLower() + QLatin1Char('|') + homeAccountId;
}

QString accessKey(const QString &homeAccountId, const QString &tenant, QStringList scopes)
{
    for (QString &scope : scopes)
        scope = scope.toLower();
    scopes.sort();
    return homeAccountId + QLatin1Char('|') + tenant.toLower() + QLatin1Char('|') + scopes.join(QLatin1Char(' '));
}

QJsonObject parse(const QString &text)
{
    if (text.isEmpty())
        return {};
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

TokenCache::TokenCache(QString name, Storage storage)
    : m_name(std::move(name))
    , m_storage(std::move(storage))
{
}

QString TokenCache::entryName(const QString &cacheName)
{
    return QStringLiteral("token-cache:") + cacheName;
}

QString TokenCache::refreshToken(const QString &authority, const QString &clientId, const QString &homeAccountId) const
{
    std::lock_guard lock(m_mutex);
    QString stored;
    try {
        stored = m_storage.read();
    } catch (...) {
        return {};
    }
    const QJsonValue value = parse(stored).value(accountKey(authority, clientId, homeAccountId));
    return value.isString() ? value.toString() : QString();
}

void TokenCache::saveRefreshToken(
    const QString &authority, const QString &clientId, const QString &homeAccountId, const QString &refreshToken)
{
    std::lock_guard lock(m_mutex);
    try {
        QJsonObject accounts = parse(m_storage.read());
        accounts.insert(accountKey(authority, clientId, homeAccountId), refreshToken);
        m_storage.write(QString::fromUtf8(QJsonDocument(accounts).toJson(QJsonDocument::Compact)));
    } catch (...) {
        throw TokenCachePersistenceException(std::current_exception());
    }
}

void TokenCache::removeRefreshToken(const QString &authority, const QString &clientId, const QString &homeAccountId)
{
    std::lock_guard lock(m_mutex);
    try {
        QJsonObject accounts = parse(m_storage.read());
        const QString key = accountKey(authority, clientId, homeAccountId);
        if (!accounts.contains(key))
            return;
        accounts.remove(key);
        m_storage.write(QString::fromUtf8(QJsonDocument(accounts).toJson(QJsonDocument::Compact)));
    } catch (...) {
    }
}

std::optional<AccessToken> TokenCache::accessToken(
    const QString &homeAccountId, const QString &tenant, const QStringList &scopes) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_accessTokens.constFind(accessKey(homeAccountId, tenant, scopes));
    if (found == m_accessTokens.constEnd())
        return std::nullopt;
    if (found->expiresOn <= QDateTime::currentDateTimeUtc().addSecs(5 * 60))
        return std::nullopt;
    return *found;
}

void TokenCache::saveAccessToken(
    const QString &homeAccountId, const QString &tenant, const QStringList &scopes, const AccessToken &token)
{
    std::lock_guard lock(m_mutex);
    m_accessTokens.insert(accessKey(homeAccountId, tenant, scopes), token);
}

} // namespace Tarnwick::Core

namespace Tarnwick::Core {

std::shared_ptr<TokenCache> TokenCache::overSecretStore(
    const QString &name, std::shared_ptr<Identity::ISecretStore> store)
{
    const QString entry = entryName(name);
    return std::make_shared<TokenCache>(name,
        Storage {[store, entry] { return store->get(entry).value_or(QString()); },
            [store, entry](const QString &text) { store->set(entry, text); }});
}

std::shared_ptr<TokenCache> TokenCache::shared()
{
    static const std::shared_ptr<TokenCache> cache
        = overSecretStore(QStringLiteral("tarnwick"), std::make_shared<Identity::OsSecretStore>());
    return cache;
}

} // namespace Tarnwick::Core
