#pragma once

#include "core/identity/ISecretStore.h"

#include <QMap>

namespace Tarnwick::Assistant::Test {

// A secret store in memory that counts its reads and writes.
class MemorySecretStore : public Core::Identity::ISecretStore {
public:
    std::optional<QString> get(const QString &name) override
    {
        ++reads;
        if (!entries.contains(name))
            return std::nullopt;
        return entries.value(name);
    }
    void set(const QString &name, const QString &value) override
    {
        ++writes;
        entries.insert(name, value);
    }
    bool remove(const QString &name) override { return entries.remove(name) > 0; }

    QMap<QString, QString> entries;
    int reads = 0;
    int writes = 0;
};

} // namespace Tarnwick::Assistant::Test
