#include "AnthropicProvider.h"

#include "JsonRead.h"
#include "assistant/AssistantException.h"
#include "core/async/Async.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Tarnwick::Assistant::Providers {

const QStringList AnthropicProvider::CurrentModels {QStringLiteral("claude-opus-5"), QStringLiteral("claude-sonnet-5"),
    QStringLiteral("claude-haiku-5"), QStringLiteral("claude-fable-5"), QStringLiteral("claude-mythos-5")};

bool AnthropicProvider::isCurrent(const QString &model)
{
    const QString trimmed = model.trimmed();
    for (const auto &prefix : CurrentModels)
        if (trimmed.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

namespace {

// The provider refuses upper-case media types and base64 broken by white space.
void writeImageSource(Core::JsonWriter &w, const AssistantImage &image)
{
    w.startObject();
    w.member(u"type", "base64");
    w.member(u"media_type", image.mediaType.toLower());
    w.member(u"data", QString(image.data).remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]"))));
    w.endObject();
}

} // namespace

ProviderRequest AnthropicProvider::askRequest(const AssistantSettings &settings, const QString &key,
    const QString &system, const QList<AssistantMessage> &messages, const QList<AssistantAction> &actions)
{
    const bool current = isCurrent(settings.model);
    ProviderRequest request;
    request.method = "POST";
    request.url = settings.endpointOrDefault() + QStringLiteral("/v1/messages");
    request.headers = {{"x-api-key", key.toUtf8()}, {"anthropic-version", Version}, {"accept", "text/event-stream"}};
    if (current)
        request.headers.append(std::pair<QByteArray, QByteArray>("anthropic-beta", Beta));
    request.content = ProviderHttp::json([&](Core::JsonWriter &w) {
        w.startObject();
        w.member(u"model", settings.model);
        w.member(u"max_tokens", MaxTokens);
        w.member(u"stream", true);
        w.member(u"system", system);
        if (current) {
            w.member(u"fallbacks", "default");
            w.name(u"output_config");
            w.startObject();
            w.member(u"effort", "medium");
            w.endObject();
        }
        if (!actions.isEmpty()) {
            w.name(u"tools");
            w.startArray();
            for (const auto &a : actions) {
                w.startObject();
                w.member(u"name", a.name);
                w.member(u"description", a.description);
                w.name(u"input_schema");
                ProviderHttp::writeJson(w, a.parameters);
                w.endObject();
            }
            w.endArray();
        }
        w.name(u"messages");
        w.startArray();
        for (const auto &turn : ProviderHttp::turns(messages)) {
            const auto &first = turn.front();
            w.startObject();
            const bool user = first.role == AssistantRole::User || first.role == AssistantRole::Result;
            w.member(u"role", user ? "user" : "assistant");
            w.name(u"content");
            switch (first.role) {
            case AssistantRole::User:
            case AssistantRole::Assistant:
                if (first.images && !first.images->isEmpty()) {
                    w.startArray();
                    for (const auto &image : *first.images) {
                        w.startObject();
                        w.member(u"type", "image");
                        w.name(u"source");
                        writeImageSource(w, image);
                        w.endObject();
                    }
                    w.startObject();
                    w.member(u"type", "text");
                    w.member(u"text", first.text.value_or(QString()));
                    w.endObject();
                    w.endArray();
                } else {
                    w.value(first.text.value_or(QString()));
                }
                break;
            case AssistantRole::Action:
                w.startArray();
                for (const auto &m : turn) {
                    if (m.text && !m.text->trimmed().isEmpty()) {
                        w.startObject();
                        w.member(u"type", "text");
                        w.member(u"text", *m.text);
                        w.endObject();
                    }
                    w.startObject();
                    w.member(u"type", "tool_use");
                    w.member(u"id", m.callId.value_or(QString()));
                    w.member(u"name", m.action.value_or(QString()));
                    w.name(u"input");
                    ProviderHttp::writeJson(w, m.arguments);
                    w.endObject();
                }
                w.endArray();
                break;
            case AssistantRole::Result:
                w.startArray();
                for (const auto &m : turn) {
                    w.startObject();
                    w.member(u"type", "tool_result");
                    w.member(u"tool_use_id", m.callId.value_or(QString()));
                    w.member(u"content", m.text.value_or(QString()));
                    w.endObject();
                }
                w.endArray();
                break;
            }
            w.endObject();
        }
        w.endArray();
        w.endObject();
    });
    return request;
}

QString AnthropicProvider::Stream::handle(const SseEvent &event)
{
    const QJsonObject root = JsonRead::object(event.data);
    const auto typeValue = root.value(QLatin1String("type"));
    const QString type = typeValue.isUndefined() ? event.name.value_or(QString()) : typeValue.toString();
    const auto delta = root.value(QLatin1String("delta")).toObject();
    const QString deltaType = delta.value(QLatin1String("type")).toString();

    if (type == QLatin1String("content_block_start") && root.contains(QLatin1String("content_block"))) {
        const auto block = root.value(QLatin1String("content_block")).toObject();
        if (block.value(QLatin1String("type")).toString() == QLatin1String("tool_use")) {
            const int index = JsonRead::int32(root.value(QLatin1String("index")), "index");
            m_calls[index] = StreamedCall {JsonRead::string(block.value(QLatin1String("id")), "id"),
                JsonRead::string(block.value(QLatin1String("name")), "name"), QString()};
            return {};
        }
    }
    if (type == QLatin1String("content_block_delta") && deltaType == QLatin1String("input_json_delta")) {
        const int index = JsonRead::int32(root.value(QLatin1String("index")), "index");
        const auto found = m_calls.find(index);
        if (found != m_calls.end()) {
            const auto partial = delta.value(QLatin1String("partial_json"));
            if (!partial.isUndefined())
                found->second.arguments += JsonRead::string(partial, "partial_json");
            return {};
        }
    }
    if (type == QLatin1String("message_start") && root.contains(QLatin1String("message"))) {
        const auto message = root.value(QLatin1String("message")).toObject();
        const auto model = message.value(QLatin1String("model"));
        if (!model.isUndefined() && !model.isNull())
            m_model = JsonRead::string(model, "model");
        const auto usage = message.value(QLatin1String("usage"));
        if (usage.isObject() && usage.toObject().contains(QLatin1String("input_tokens")))
            m_input = JsonRead::int32(usage.toObject().value(QLatin1String("input_tokens")), "input_tokens");
        return {};
    }
    if (type == QLatin1String("content_block_delta") && deltaType == QLatin1String("text_delta")) {
        const QString piece = JsonRead::string(delta.value(QLatin1String("text")), "text");
        m_text += piece;
        return piece;
    }
    if (type == QLatin1String("message_delta")) {
        const auto reason = delta.value(QLatin1String("stop_reason"));
        if (reason.isString())
            m_stopReason = reason.toString();
        const auto usage = root.value(QLatin1String("usage"));
        if (usage.isObject() && usage.toObject().contains(QLatin1String("output_tokens")))
            m_output = JsonRead::int32(usage.toObject().value(QLatin1String("output_tokens")), "output_tokens");
        return {};
    }
    if (type == QLatin1String("error"))
        throw AssistantException(
            QStringLiteral("Anthropic stopped the answer: ") + ProviderHttp::errorMessage(event.data, m_key));
    return {};
}

AssistantReply AnthropicProvider::Stream::reply() const
{
    const auto calls = ProviderHttp::assembledCalls(m_calls);
    return AssistantReply {
        m_text, m_model, m_input, m_output, m_stopReason, m_stopReason == QStringLiteral("refusal"), calls};
}

ProviderRequest AnthropicProvider::modelsRequest(const AssistantSettings &settings, const QString &key)
{
    ProviderRequest request;
    request.method = "GET";
    request.url = settings.endpointOrDefault() + QStringLiteral("/v1/models?limit=1000");
    request.headers = {{"x-api-key", key.toUtf8()}, {"anthropic-version", Version}};
    return request;
}

QList<AssistantModel> AnthropicProvider::models(const QString &body)
{
    QJsonParseError error {};
    const auto doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Core::Error(QStringLiteral("The model list is not JSON: %1.").arg(error.errorString()));
    QList<AssistantModel> list;
    const auto data = doc.object().value(QLatin1String("data"));
    for (const auto &element : data.toArray()) {
        const auto item = element.toObject();
        const auto idValue = item.value(QLatin1String("id"));
        if (idValue.isUndefined() || idValue.isNull())
            continue;
        if (!idValue.isString())
            JsonRead::unexpected("id");
        const QString id = idValue.toString();
        if (id.isEmpty())
            continue;
        const auto display = item.value(QLatin1String("display_name"));
        std::optional<QDateTime> released;
        const auto created = item.value(QLatin1String("created_at"));
        if (created.isString()) {
            QDateTime when = QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
            if (when.isValid()) {
                if (when.timeSpec() == Qt::LocalTime)
                    when.setTimeSpec(Qt::UTC);
                released = when;
            }
        }
        list.append({id, display.isString() ? display.toString() : id, released});
    }
    ProviderHttp::sortModels(list);
    return list;
}

QCoro::Task<AssistantReply> AnthropicProvider::askAsync(AssistantSettings settings, QString key, QString system,
    QList<AssistantMessage> messages, QList<AssistantAction> actions, TextCallback onText, std::stop_token stop)
{
    auto response = co_await ProviderHttp::sendAsync(
        askRequest(settings, key, system, messages, actions), QStringLiteral("Anthropic"), key, stop);
    SseReader reader(response->body());
    Stream stream(settings.model, key);
    while (auto event = co_await reader.nextAsync(stop)) {
        const QString piece = stream.handle(*event);
        if (onText && !piece.isEmpty())
            co_await onText(piece);
    }
    co_return stream.reply();
}

QCoro::Task<QList<AssistantModel>> AnthropicProvider::listModelsAsync(
    AssistantSettings settings, QString key, std::stop_token stop)
{
    auto response
        = co_await ProviderHttp::sendAsync(modelsRequest(settings, key), QStringLiteral("Anthropic"), key, stop);
    const QString body = co_await response->readAllAsync(stop);
    co_return models(body);
}

} // namespace Tarnwick::Assistant::Providers
