#include "shell/subscriptions/SubscriptionService.h"

#include "core/config/Configuration.h"
#include "core/net/AzureRestClient.h"
#include "shell/OrdinalText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

namespace Tarnwick::Shell {

namespace {

// The named member's string value, or "" when it is missing or not a string.
QString text(const QJsonObject &element, const char *name)
{
    const QJsonValue value = element.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

} // namespace

SubscriptionService::SubscriptionService(
    std::shared_ptr<Core::Resources::AzureRestClient> client, std::optional<QString> resourceManager)
    : m_client(std::move(client))
    , m_base(resourceManager.value_or(QString::fromLatin1(Core::Configuration::ResourceManager)))
{
    while (m_base.endsWith(QLatin1Char('/')))
        m_base.chop(1);
}

QCoro::Task<QList<AzureSubscription>> SubscriptionService::getSubscriptionsAsync(
    std::optional<QString> tenantId, std::stop_token stop)
{
    const std::shared_ptr<Core::Resources::AzureRestClient> client = m_client;
    const QString base = m_base;
    const QString scope = base + QStringLiteral("/.default");
    QList<AzureSubscription> found;
    QString address = base + QStringLiteral("/subscriptions?api-version=2022-12-01");
    for (int requests = 0; requests < MaxPages; ++requests) {
        const std::optional<QString> noBody;
        const std::optional<QJsonDocument> document
            = co_await client->sendAsync("GET", address, scope, noBody, tenantId, stop);
        if (!document)
            break;
        const QJsonObject root = document->object();
        const QJsonValue value = root.value(QLatin1String("value"));
        if (value.isArray()) {
            for (const QJsonValue &entry : value.toArray()) {
                const QJsonObject item = entry.toObject();
                AzureSubscription subscription;
                subscription.id = text(item, "subscriptionId");
                if (subscription.id.isEmpty())
                    continue;
                subscription.name = text(item, "displayName");
                if (subscription.name.isEmpty())
                    subscription.name = subscription.id;
                subscription.tenantId = text(item, "tenantId");
                subscription.state = text(item, "state");
                found.append(subscription);
            }
        }
        // A link elsewhere would carry the user's token to another host.
        const QString next = text(root, "nextLink");
        if (!next.startsWith(base + QLatin1Char('/'), Qt::CaseInsensitive))
            break;
        address = next;
    }
    auto key = [](const AzureSubscription &s) {
        return s.state.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0 ? 0 : 1;
    };
    std::stable_sort(found.begin(), found.end(), [&](const AzureSubscription &a, const AzureSubscription &b) {
        if (key(a) != key(b))
            return key(a) < key(b);
        return compareOrdinalIgnoreCase(a.name, b.name) < 0;
    });
    co_return found;
}

} // namespace Tarnwick::Shell
