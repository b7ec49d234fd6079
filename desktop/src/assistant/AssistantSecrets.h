#pragma once

#include "AssistantRecords.h"

#include "core/identity/ISecretStore.h"

#include <memory>

namespace Tarnwick::Assistant {

// The provider keys, one entry each in the OS secret store.
class AssistantSecrets {
public:
    explicit AssistantSecrets(std::shared_ptr<Core::Identity::ISecretStore> store)
        : m_store(std::move(store))
    {
    }

    Core::Identity::ISecretStore &store() const { return *m_store; }

    // "assistant-key:" and the provider name in lower case.
    static QString key(AssistantProvider provider);
    bool has(AssistantProvider provider) const;
    // Keeps the key trimmed; throws AssistantException for an empty or malformed key or an
    // unreachable store.
    void set(AssistantProvider provider, const QString &key) const;

    // A key travels in a request header: only printable ASCII can go there safely.
    static bool isWellFormed(const QString &key);
    static void checkWellFormed(const QString &key);

private:
    std::shared_ptr<Core::Identity::ISecretStore> m_store;
};

} // namespace Tarnwick::Assistant
