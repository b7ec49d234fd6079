#include "core/identity/OsSecretStore.h"

#include "core/identity/SecureStoreUnavailableException.h"
#include "core/storage/TarnwickPaths.h"

#include <QJsonDocument>
#include <QJsonObject>
// glib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")
#include <new>

namespace Tarnwick::Core::Identity {

namespace {

const SecretSchema &itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s {};
        s.name = "com.tarnwick.secrets";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"Product", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"Kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

constexpr const char *itemLabel = "Tarnwick saved secrets";

// The item's attributes; the table borrows static strings.
struct Attributes {
    Attributes()
        : table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(table, const_cast<char *>("Product"), const_cast<char *>("Tarnwick"));
        g_hash_table_insert(table, const_cast<char *>("Kind"), const_cast<char *>("Saved secrets"));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
    GHashTable *table;
};

[[noreturn]] void throwStorageError(GError *error, const char *doing)
{
    QString text = error ? QString::fromUtf8(error->message).trimmed() : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    while (text.endsWith(u'.'))
        text.chop(1);
    throw Error(
        QStringLiteral("The Secret Service could not %1 the saved secrets: %2.").arg(QLatin1String(doing), text));
}

} // namespace

struct OsSecretStore::Storage {
    SecretService *service = nullptr;
    ~Storage()
    {
        if (service)
            g_object_unref(service);
    }
};

OsSecretStore::OsSecretStore(std::optional<QString> folder)
    : m_folder(std::move(folder))
{
}

QString OsSecretStore::folder() const
{
    return m_folder ? *m_folder : Tarnwick::Core::TarnwickPaths::appDataFolder();
}

OsSecretStore::~OsSecretStore() = default;

OsSecretStore::Storage &OsSecretStore::storage()
{
    std::call_once(m_once, [this] {
        try {
            GError *error = nullptr;
            SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
            if (!service)
                throwStorageError(error, "open");
            auto made = std::make_unique<Storage>();
            made->service = service;
            m_storage = std::move(made);
        } catch (...) {
            m_storageFailure = std::current_exception();
        }
    });
    if (m_storageFailure)
        std::rethrow_exception(m_storageFailure);
    return *m_storage;
}

QMap<QString, QString> OsSecretStore::readAll()
{
    auto &handle = storage();
    Attributes attributes;
    GError *error = nullptr;
    SecretValue *value = secret_service_lookup_sync(handle.service, &itemSchema(), attributes.table, nullptr, &error);
    if (error)
        throwStorageError(error, "read");
    QMap<QString, QString> map;
    if (!value)
        return map;
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    const QByteArray bytes(data, qsizetype(length));
    secret_value_unref(value);
    if (bytes.trimmed().isEmpty() || bytes.trimmed() == "null")
        return map;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw Error(QStringLiteral("The saved secrets are not a JSON object of names and secrets."));
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isNull())
            continue;
        if (!it.value().isString())
            throw Error(QStringLiteral("The saved secret \"%1\" is not a string.").arg(it.key()));
        map.insert(it.key(), it.value().toString());
    }
    return map;
}

void OsSecretStore::writeAll(const QMap<QString, QString> &map)
{
    auto &handle = storage();
    Attributes attributes;
    GError *error = nullptr;
    if (map.isEmpty()) {
        secret_service_clear_sync(handle.service, &itemSchema(), attributes.table, nullptr, &error);
        if (error)
            throwStorageError(error, "clear");
        return;
    }
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    SecretValue *value = secret_value_new(json.constData(), json.size(), "text/plain");
    const bool stored = secret_service_store_sync(
        handle.service, &itemSchema(), attributes.table, SECRET_COLLECTION_DEFAULT, itemLabel, value, nullptr, &error);
    secret_value_unref(value);
    if (!stored)
        throwStorageError(error, "write");
}

std::optional<QString> OsSecretStore::get(const QString &name)
{
    std::lock_guard lock(m_lock);
    try {
        const auto map = readAll();
        const auto it = map.constFind(name);
        if (it == map.constEnd())
            return std::nullopt;
        return *it;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (...) {
        return std::nullopt;
    }
}

void OsSecretStore::set(const QString &name, const QString &value)
{
    std::lock_guard lock(m_lock);
    try {
        auto map = readAll();
        map.insert(name, value);
        writeAll(map);
    } catch (const SecureStoreUnavailableException &) {
        throw;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (...) {
        throw SecureStoreUnavailableException(std::current_exception());
    }
}

bool OsSecretStore::remove(const QString &name)
{
    std::lock_guard lock(m_lock);
    try {
        auto map = readAll();
        if (!map.remove(name))
            return false;
        writeAll(map);
        return true;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (...) {
        return false;
    }
}

} // namespace Tarnwick::Core::Identity
