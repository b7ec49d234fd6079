#include "ProviderHttp.h"

#include "core/diagnostics/SecretScrubber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace Tarnwick::Assistant {

QString ProviderHttp::errorMessage(const QString &body, const OptionalString &key)
{
    QString m = body;
    const auto doc = QJsonDocument::fromJson(body.toUtf8());
    if (doc.isObject()) {
        const auto error = doc.object().value(QLatin1String("error"));
        if (error.isObject()) {
            const auto message = error.toObject().value(QLatin1String("message"));
            if (message.isString())
                m = message.toString();
        }
    }
    if (key && !key->isEmpty())
        m.replace(*key, QStringLiteral("***"));
    m = Core::SecretScrubber::scrub(m).trimmed();
    if (m.size() > MaxErrorLength)
        return m.left(MaxErrorLength) + QStringLiteral("...");
    return m;
}

QString ProviderHttp::statusMessage(int status, const QString &providerName, const QString &body, const QString &key)
{
    switch (status) {
    case 401:
        return providerName + QStringLiteral(" refused the key: ") + errorMessage(body, key)
            + QStringLiteral(" Check it, and save it again.");
    case 403:
        return providerName + QStringLiteral(" would not allow this with the key: ") + errorMessage(body, key)
            + QStringLiteral(" Check the key's permissions, and save it again if you change them.");
    case 429:
        return providerName + QStringLiteral(" is rate limiting this key. Wait a moment and ask again.");
    default:
        return providerName + QStringLiteral(" said ") + QString::number(status) + QStringLiteral(": ")
            + errorMessage(body, key);
    }
}

namespace {

// The JSON text without white space outside strings, or nothing when it is not one JSON value.
std::optional<QByteArray> compact(const QByteArray &text)
{
    QJsonParseError error {};
    const auto doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    QByteArray out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            out.append(c);
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            out.append(c);
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out.append(c);
        }
    }
    return out;
}

} // namespace

void ProviderHttp::writeJson(Core::JsonWriter &writer, const OptionalString &json)
{
    const QString text = json && !json->trimmed().isEmpty() ? *json : QStringLiteral("{}");
    writer.rawValue(compact(text.toUtf8()).value_or(QByteArrayLiteral("{}")));
}

QList<QList<AssistantMessage>> ProviderHttp::turns(const QList<AssistantMessage> &messages)
{
    QList<QList<AssistantMessage>> result;
    QList<AssistantMessage> current;
    for (const auto &m : messages) {
        const bool alone = m.role == AssistantRole::User || m.role == AssistantRole::Assistant;
        if (!current.isEmpty() && (alone || m.role != current.front().role)) {
            result.append(current);
            current.clear();
        }
        current.append(m);
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

JsonContent ProviderHttp::json(const std::function<void(Core::JsonWriter &)> &write)
{
    Core::JsonWriter writer;
    write(writer);
    return JsonContent {writer.data()};
}

void ProviderHttp::sortModels(QList<AssistantModel> &models)
{
    std::stable_sort(models.begin(), models.end(), [](const AssistantModel &a, const AssistantModel &b) {
        if (a.released.has_value() != b.released.has_value())
            return a.released.has_value();
        if (a.released && b.released) {
            const qint64 x = a.released->toMSecsSinceEpoch(), y = b.released->toMSecsSinceEpoch();
            if (x != y)
                return x > y;
        }
        return a.id < b.id;
    });
}

ReadOnlyList<AssistantCall> ProviderHttp::assembledCalls(const std::map<int, StreamedCall> &calls)
{
    if (calls.empty())
        return {};
    QList<AssistantCall> list;
    for (const auto &[index, call] : calls)
        list.append({call.id, call.name, call.arguments.isEmpty() ? QStringLiteral("{}") : call.arguments});
    return makeList(std::move(list));
}

} // namespace Tarnwick::Assistant
