#pragma once

#include "core/identity/ISecretStore.h"

#include <QMap>
#include <exception>
#include <memory>
#include <mutex>

namespace Tarnwick::Core::Identity {

// The secret map as one item of the Secret Service (libsecret): schema "com.tarnwick.secrets",
// collection "default", label "Tarnwick saved secrets", attributes Product=Tarnwick and
// Kind=Saved secrets; its data is the map as compact UTF-8 JSON. The calls block while the
// Secret Service answers; each holds the store's lock around its read, change and write.
class OsSecretStore : public ISecretStore {
public:
    // folder: nothing means the data folder (only where the storage is a file; not on Linux).
    explicit OsSecretStore(std::optional<QString> folder = std::nullopt);
    ~OsSecretStore() override;

    std::optional<QString> get(const QString &name) override;
    void set(const QString &name, const QString &value) override;
    bool remove(const QString &name) override;

    QString folder() const;

private:
    struct Storage;

    Storage &storage();
    QMap<QString, QString> readAll();
    void writeAll(const QMap<QString, QString> &map);

    std::optional<QString> m_folder;
    std::mutex m_lock;
    std::once_flag m_once;
    std::unique_ptr<Storage> m_storage;
    std::exception_ptr m_storageFailure;
};

} // namespace Tarnwick::Core::Identity
