#pragma once

#include <desktop-ui/mvvm/ViewModelBase.h>
#include <shell/subscriptions/AzureSubscription.h>

#include <QtQml/qqmlregistration.h>

namespace Tarnwick::Shell::Desktop::ViewModels {

// One row of the subscription list.
class SubscriptionItemViewModel : public Tarnwick::Desktop::ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main view model.")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isEnabled READ isEnabled CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)

public:
    explicit SubscriptionItemViewModel(Shell::AzureSubscription subscription, QObject *parent = nullptr);

    const Shell::AzureSubscription &subscription() const { return m_subscription; }
    QString name() const { return m_subscription.name; }
    bool isEnabled() const;
    // The id, after the state and " · " when it is not enabled.
    QString description() const;

private:
    Shell::AzureSubscription m_subscription;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
