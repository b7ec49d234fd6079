#include "core/identity/AuthenticationRecord.h"

#include "core/storage/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Tarnwick::Core {

QByteArray AuthenticationRecord::serialize() const
{
    JsonWriter writer;
    writer.startObject();
    const auto member = [&writer](QStringView name, const QString &value) {
        if (value.isNull())
            writer.nullMember(name);
        else
            writer.member(name, value);
    };
    member(u"username", username);
    member(u"authority", authority);
    member(u"homeAccountId", homeAccountId);
    member(u"tenantId", tenantId);
    member(u"clientId", clientId);
    member(u"version", version);
    writer.endObject();
    return writer.data();
}

std::optional<AuthenticationRecord> AuthenticationRecord::deserialize(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto text = [&object](QLatin1String name) {
        const QJsonValue value = object.value(name);
        return value.isString() ? value.toString() : QString();
    };
    AuthenticationRecord record;
    record.username = text(QLatin1String("username"));
    record.authority = text(QLatin1String("authority"));
    record.homeAccountId = text(QLatin1String("homeAccountId"));
    record.tenantId = text(QLatin1String("tenantId"));
    record.clientId = text(QLatin1String("clientId"));
    record.version = text(QLatin1String("version"));
    return record;
}

} // namespace Tarnwick::Core
