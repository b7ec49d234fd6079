#include "CloudShellJsonContext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Tarnwick::Shell {

namespace {

// The last member whose key matches ignoring case, as a case-insensitive reader would take it.
QJsonValue member(const QJsonObject &object, QLatin1String key)
{
    QJsonValue found = QJsonValue::Undefined;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            found = it.value();
    return found;
}

bool readString(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

template <typename T> bool readObject(const QJsonObject &object, QLatin1String key, std::optional<T> &out)
{
    const QJsonValue value = member(object, key);
    if (value.isUndefined() || value.isNull())
        return true;
    T inner;
    if (!CloudShellJsonContext::read(value, inner))
        return false;
    out = std::move(inner);
    return true;
}

} // namespace

std::optional<QJsonValue> CloudShellJsonContext::document(const QString &body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    // Wrapped so that scalars at the top level parse too.
    const QByteArray wrapped = "[" + body.toUtf8() + "]";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellSettingsResponse &out)
{
    return value.isObject() && readObject(value.toObject(), QLatin1String("properties"), out.properties);
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellSettingsProperties &out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    if (!readString(object, QLatin1String("preferredShellType"), out.preferredShellType)
        || !readString(object, QLatin1String("preferredLocation"), out.preferredLocation)
        || !readString(object, QLatin1String("sessionType"), out.sessionType))
        return false;
    const QJsonValue storage = member(object, QLatin1String("storageProfile"));
    if (!storage.isUndefined() && !storage.isNull())
        out.storageProfile = storage;
    return true;
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellConsoleResponse &out)
{
    return value.isObject() && readObject(value.toObject(), QLatin1String("properties"), out.properties);
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellConsoleProperties &out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return readString(object, QLatin1String("provisioningState"), out.provisioningState)
        && readString(object, QLatin1String("uri"), out.uri);
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellTerminalResponse &out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return readString(object, QLatin1String("id"), out.id)
        && readString(object, QLatin1String("socketUri"), out.socketUri);
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellErrorResponse &out)
{
    return value.isObject() && readObject(value.toObject(), QLatin1String("error"), out.error);
}

bool CloudShellJsonContext::read(const QJsonValue &value, CloudShellError &out)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return readString(object, QLatin1String("code"), out.code)
        && readString(object, QLatin1String("message"), out.message);
}

} // namespace Tarnwick::Shell
