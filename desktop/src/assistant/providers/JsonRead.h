#pragma once

#include "core/Error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

// Strict reads of streamed provider JSON: a member of an unexpected kind fails the call with a
// plain error, as a malformed event does.
namespace Tarnwick::Assistant::Providers::JsonRead {

inline QJsonObject object(const QString &data)
{
    QJsonParseError error {};
    const auto doc = QJsonDocument::fromJson(data.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Core::Error(
            QStringLiteral("The answer stream sent an event that is not JSON: %1.").arg(error.errorString()));
    if (!doc.isObject())
        throw Core::Error(QStringLiteral("The answer stream sent an event that is not a JSON object."));
    return doc.object();
}

[[noreturn]] inline void unexpected(const char *member)
{
    throw Core::Error(
        QStringLiteral("The answer stream sent \"%1\" of an unexpected kind.").arg(QLatin1String(member)));
}

// A required 32-bit whole number.
inline qint32 int32(const QJsonValue &value, const char *member)
{
    if (value.isUndefined())
        throw Core::Error(QStringLiteral("The answer stream left out \"%1\".").arg(QLatin1String(member)));
    const double d = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!value.isDouble() || std::trunc(d) != d || d < std::numeric_limits<qint32>::min()
        || d > std::numeric_limits<qint32>::max())
        unexpected(member);
    return qint32(d);
}

// A required string; a JSON null reads as "".
inline QString string(const QJsonValue &value, const char *member)
{
    if (value.isUndefined())
        throw Core::Error(QStringLiteral("The answer stream left out \"%1\".").arg(QLatin1String(member)));
    if (value.isNull())
        return {};
    if (!value.isString())
        unexpected(member);
    return value.toString();
}

} // namespace Tarnwick::Assistant::Providers::JsonRead
