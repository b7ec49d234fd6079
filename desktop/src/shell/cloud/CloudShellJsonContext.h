#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace Tarnwick::Shell {

// What the Resource Manager and the console answer. Every member may be missing; keys match
// ignoring case and unknown keys are ignored.
struct CloudShellSettingsProperties {
    std::optional<QString> preferredShellType;
    std::optional<QString> preferredLocation;
    std::optional<QString> sessionType;
    std::optional<QJsonValue> storageProfile;
};

struct CloudShellSettingsResponse {
    std::optional<CloudShellSettingsProperties> properties;
};

struct CloudShellConsoleProperties {
    std::optional<QString> provisioningState;
    std::optional<QString> uri;
};

struct CloudShellConsoleResponse {
    std::optional<CloudShellConsoleProperties> properties;
};

struct CloudShellTerminalResponse {
    std::optional<QString> id;
    std::optional<QString> socketUri;
};

struct CloudShellError {
    std::optional<QString> code;
    std::optional<QString> message;
};

struct CloudShellErrorResponse {
    std::optional<CloudShellError> error;
};

// Reads the contracts above. A value of the wrong JSON kind rejects the whole answer, as
// text that is not JSON does.
class CloudShellJsonContext {
public:
    // No value for blank text, text that is not JSON, JSON null, or an answer of the wrong shape.
    template <typename T> static std::optional<T> parse(const QString &body);

    static bool read(const QJsonValue &value, CloudShellSettingsResponse &out);
    static bool read(const QJsonValue &value, CloudShellSettingsProperties &out);
    static bool read(const QJsonValue &value, CloudShellConsoleResponse &out);
    static bool read(const QJsonValue &value, CloudShellConsoleProperties &out);
    static bool read(const QJsonValue &value, CloudShellTerminalResponse &out);
    static bool read(const QJsonValue &value, CloudShellErrorResponse &out);
    static bool read(const QJsonValue &value, CloudShellError &out);

private:
    static std::optional<QJsonValue> document(const QString &body);
};

template <typename T> std::optional<T> CloudShellJsonContext::parse(const QString &body)
{
    const auto value = document(body);
    if (!value || value->isNull())
        return std::nullopt;
    T result;
    if (!read(*value, result))
        return std::nullopt;
    return result;
}

} // namespace Tarnwick::Shell
