#pragma once

#include "shell/subscriptions/AzureSubscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Core::Resources {
class AzureRestClient;
}

namespace Tarnwick::Shell {

// Lists the subscriptions the signed-in user can see, enabled ones first, then by name.
class SubscriptionService {
public:
    static constexpr int MaxPages = 50;

    // resourceManager: the base address (no value: the public Azure one); tests name a fake.
    explicit SubscriptionService(std::shared_ptr<Core::Resources::AzureRestClient> client,
        std::optional<QString> resourceManager = std::nullopt);

    // Pages are followed only through next links on the same base address, at most 50 of them.
    // Every failure (and cancellation) reaches the caller; pages read before it are dropped.
    QCoro::Task<QList<AzureSubscription>> getSubscriptionsAsync(
        std::optional<QString> tenantId, std::stop_token stop = {});

private:
    std::shared_ptr<Core::Resources::AzureRestClient> m_client;
    QString m_base;
};

} // namespace Tarnwick::Shell
