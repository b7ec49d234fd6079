#pragma once

#include <QString>
#include <optional>

namespace Tarnwick::Core::Identity {

// A small per-user map of names to secrets kept in the system's protected storage.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // The secret, or nothing when there is none or it cannot be read.
    virtual std::optional<QString> get(const QString &name) = 0;
    // Adds or replaces; throws SecureStoreUnavailableException when the store cannot be reached.
    virtual void set(const QString &name, const QString &value) = 0;
    // True when the entry was there and is gone; false also when the store cannot be reached.
    virtual bool remove(const QString &name) = 0;
};

} // namespace Tarnwick::Core::Identity
