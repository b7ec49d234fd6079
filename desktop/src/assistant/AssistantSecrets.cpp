#include "AssistantSecrets.h"

#include "AssistantException.h"
#include "AssistantSettings.h"

#include "core/identity/SecureStoreUnavailableException.h"

namespace Tarnwick::Assistant {

QString AssistantSecrets::key(AssistantProvider provider)
{
    return QStringLiteral("assistant-key:") + AssistantSettings::nameOf(provider).toLower();
}

bool AssistantSecrets::has(AssistantProvider provider) const
{
    const auto value = m_store->get(key(provider));
    return value && !value->isEmpty();
}

bool AssistantSecrets::isWellFormed(const QString &key)
{
    for (const QChar c : key)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    return true;
}

void AssistantSecrets::checkWellFormed(const QString &key)
{
    if (!isWellFormed(key))
        throw AssistantException(QStringLiteral(
            "The key holds characters that no key has (control characters or letters outside plain ASCII). "
            "Copy it again from the provider's site."));
}

void AssistantSecrets::set(AssistantProvider provider, const QString &value) const
{
    if (value.trimmed().isEmpty())
        throw AssistantException(QStringLiteral("The key is empty."));
    checkWellFormed(value.trimmed());
    try {
        m_store->set(key(provider), value.trimmed());
    } catch (const Core::Identity::SecureStoreUnavailableException &) {
        throw AssistantException(
            QStringLiteral("The key could not be kept: the system's secure store cannot be reached. On Linux, "
                           "install and unlock a keyring such as gnome-keyring."),
            std::current_exception());
    }
}

} // namespace Tarnwick::Assistant
