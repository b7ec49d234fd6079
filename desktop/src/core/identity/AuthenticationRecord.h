#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace Tarnwick::Core {

// The remembered browser sign-in, as kept in "account.json". It holds no token.
struct AuthenticationRecord {
    QString username;
    // The authority's host (with ":port" when not the default one), such as
    // "login.microsoftonline.com".
    QString authority;
    // The account's object id and home tenant id, joined by ".".
    QString homeAccountId;
    QString tenantId;
    QString clientId;
    QString version = QStringLiteral("1.0");

    bool operator==(const AuthenticationRecord &) const = default;

    // One compact JSON object: "username", "authority", "homeAccountId", "tenantId", "clientId",
    // "version"; a null member is written as null.
    QByteArray serialize() const;
    // No value when the text is not a JSON object. Members that are missing or not strings
    // read as null.
    static std::optional<AuthenticationRecord> deserialize(const QByteArray &json);
};

} // namespace Tarnwick::Core
