#include "Tarnwick.Shell.Desktop/ViewModels/SubscriptionItemViewModel.h"

namespace Tarnwick::Shell::Desktop::ViewModels {

SubscriptionItemViewModel::SubscriptionItemViewModel(Shell::AzureSubscription subscription, QObject *parent)
    : ViewModelBase(parent)
    , m_subscription(std::move(subscription))
{
}

bool SubscriptionItemViewModel::isEnabled() const
{
    return m_subscription.state.compare(QLatin1String("Enabled"), Qt::CaseInsensitive) == 0;
}

QString SubscriptionItemViewModel::description() const
{
    if (isEnabled())
        return m_subscription.id;
    return m_subscription.state + QStringLiteral(" \u00B7 ") + m_subscription.id;
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
