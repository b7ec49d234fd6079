#include "OpenAIProvider.h"

#include "JsonRead.h"
#include "assistant/AssistantException.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

namespace Tarnwick::Assistant::Providers {

const QStringList OpenAIProvider::ExcludedWords {QStringLiteral("audio"), QStringLiteral("realtime"),
    QStringLiteral("transcribe"), QStringLiteral("tts"), QStringLiteral("embedding"), QStringLiteral("image"),
    QStringLiteral("moderation"), QStringLiteral("search"), QStringLiteral("instruct"), QStringLiteral("whisper"),
    QStringLiteral("dall-e"), QStringLiteral("sora"), QStringLiteral("codex"), QStringLiteral("computer-use")};

bool OpenAIProvider::isChatModel(const QString &id)
{
    const QString lower = id.toLower();
    const bool accepted = lower.startsWith(QLatin1String("gpt-"))
        || (lower.size() >= 2 && lower[0] == u'o' && lower[1] >= u'0' && lower[1] <= u'9');
    if (!accepted)
        return false;
    for (const auto &word : ExcludedWords)
        if (lower.contains(word))
            return false;
    return true;
}

ProviderRequest OpenAIProvider::askRequest(const AssistantSettings &settings, const QString &key, const QString &system,
    const QList<AssistantMessage> &messages, const QList<AssistantAction> &actions)
{
    ProviderRequest request;
    request.method = "POST";
    request.url = settings.endpointOrDefault() + QStringLiteral("/v1/chat/completions");
    request.headers = {{"Authorization", "Bearer " + key.toUtf8()}, {"accept", "text/event-stream"}};
    request.content = ProviderHttp::json([&](Core::JsonWriter &w) {
        w.startObject();
        w.member(u"model", settings.model);
        w.member(u"stream", true);
        w.name(u"stream_options");
        w.startObject();
        w.member(u"include_usage", true);
        w.endObject();
        w.member(u"max_completion_tokens", MaxCompletionTokens);
        w.name(u"messages");
        w.startArray();
        w.startObject();
        w.member(u"role", "system");
        w.member(u"content", system);
        w.endObject();
        for (const auto &turn : ProviderHttp::turns(messages)) {
            const auto &first = turn.front();
            switch (first.role) {
            case AssistantRole::User:
            case AssistantRole::Assistant:
                w.startObject();
                w.member(u"role", first.role == AssistantRole::User ? "user" : "assistant");
                w.name(u"content");
                if (first.images && !first.images->isEmpty()) {
                    w.startArray();
                    for (const auto &image : *first.images) {
                        // The provider refuses upper-case media types and base64 broken by white space.
                        const QString data
                            = QString(image.data).remove(QRegularExpression(QStringLiteral("[ \\t\\r\\n]")));
                        w.startObject();
                        w.member(u"type", "image_url");
                        w.name(u"image_url");
                        w.startObject();
                        w.member(u"url",
                            QStringLiteral("data:") + image.mediaType.toLower() + QStringLiteral(";base64,") + data);
                        w.endObject();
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
                w.endObject();
                break;
            case AssistantRole::Result:
                for (const auto &m : turn) {
                    w.startObject();
                    w.member(u"role", "tool");
                    w.member(u"tool_call_id", m.callId.value_or(QString()));
                    w.member(u"content", m.text.value_or(QString()));
                    w.endObject();
                }
                break;
            case AssistantRole::Action: {
                w.startObject();
                w.member(u"role", "assistant");
                QStringList texts;
                for (const auto &m : turn)
                    if (m.text && !m.text->trimmed().isEmpty())
                        texts << *m.text;
                if (texts.isEmpty())
                    w.nullMember(u"content");
                else
                    w.member(u"content", texts.join(u'\n'));
                w.name(u"tool_calls");
                w.startArray();
                for (const auto &m : turn) {
                    w.startObject();
                    w.member(u"id", m.callId.value_or(QString()));
                    w.member(u"type", "function");
                    w.name(u"function");
                    w.startObject();
                    w.member(u"name", m.action.value_or(QString()));
                    const bool blank = !m.arguments || m.arguments->trimmed().isEmpty();
                    w.member(u"arguments", blank ? QStringLiteral("{}") : *m.arguments);
                    w.endObject();
                    w.endObject();
                }
                w.endArray();
                w.endObject();
                break;
            }
            }
        }
        w.endArray();
        if (!actions.isEmpty()) {
            w.name(u"tools");
            w.startArray();
            for (const auto &a : actions) {
                w.startObject();
                w.member(u"type", "function");
                w.name(u"function");
                w.startObject();
                w.member(u"name", a.name);
                w.member(u"description", a.description);
                w.name(u"parameters");
                ProviderHttp::writeJson(w, a.parameters);
                w.endObject();
                w.endObject();
            }
            w.endArray();
        }
        w.endObject();
    });
    return request;
}

QString OpenAIProvider::Stream::handle(const SseEvent &event)
{
    if (event.data == QLatin1String("[DONE]")) {
        m_done = true;
        return {};
    }
    const QJsonObject root = JsonRead::object(event.data);
    if (root.value(QLatin1String("error")).isObject())
        throw AssistantException(
            QStringLiteral("OpenAI stopped the answer: ") + ProviderHttp::errorMessage(event.data, m_key));
    const auto model = root.value(QLatin1String("model"));
    if (model.isString())
        m_model = model.toString();
    const auto usage = root.value(QLatin1String("usage"));
    if (usage.isObject()) {
        const auto u = usage.toObject();
        if (u.contains(QLatin1String("prompt_tokens")))
            m_input = JsonRead::int32(u.value(QLatin1String("prompt_tokens")), "prompt_tokens");
        if (u.contains(QLatin1String("completion_tokens")))
            m_output = JsonRead::int32(u.value(QLatin1String("completion_tokens")), "completion_tokens");
    }
    const auto choices = root.value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return {};
    const auto choice = choices.toArray().first().toObject();
    QString piece;
    const auto deltaValue = choice.value(QLatin1String("delta"));
    if (deltaValue.isObject()) {
        const auto delta = deltaValue.toObject();
        const auto content = delta.value(QLatin1String("content"));
        if (content.isString()) {
            piece = content.toString();
            m_text += piece;
        }
        const auto toolCalls = delta.value(QLatin1String("tool_calls"));
        if (toolCalls.isArray()) {
            for (const auto &element : toolCalls.toArray()) {
                const auto call = element.toObject();
                const auto indexValue = call.value(QLatin1String("index"));
                const int index = indexValue.isUndefined() ? int(m_calls.size()) : JsonRead::int32(indexValue, "index");
                auto &entry = m_calls[index];
                const auto id = call.value(QLatin1String("id"));
                if (id.isString() || id.isNull())
                    entry.id = id.toString();
                const auto function = call.value(QLatin1String("function")).toObject();
                const auto name = function.value(QLatin1String("name"));
                if (name.isString() || name.isNull())
                    entry.name = name.toString();
                const auto arguments = function.value(QLatin1String("arguments"));
                if (arguments.isString())
                    entry.arguments += arguments.toString();
            }
        }
    }
    const auto finish = choice.value(QLatin1String("finish_reason"));
    if (finish.isString())
        m_finishReason = finish.toString();
    return piece;
}

AssistantReply OpenAIProvider::Stream::reply() const
{
    const auto calls = ProviderHttp::assembledCalls(m_calls);
    return AssistantReply {
        m_text, m_model, m_input, m_output, m_finishReason, m_finishReason == QStringLiteral("content_filter"), calls};
}

ProviderRequest OpenAIProvider::modelsRequest(const AssistantSettings &settings, const QString &key)
{
    ProviderRequest request;
    request.method = "GET";
    request.url = settings.endpointOrDefault() + QStringLiteral("/v1/models");
    request.headers = {{"Authorization", "Bearer " + key.toUtf8()}};
    return request;
}

QList<AssistantModel> OpenAIProvider::models(const QString &body)
{
    QJsonParseError error {};
    const auto doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw Core::Error(QStringLiteral("The model list is not JSON: %1.").arg(error.errorString()));
    QList<AssistantModel> list;
    for (const auto &element : doc.object().value(QLatin1String("data")).toArray()) {
        const auto item = element.toObject();
        const auto idValue = item.value(QLatin1String("id"));
        if (idValue.isUndefined() || idValue.isNull())
            continue;
        if (!idValue.isString())
            JsonRead::unexpected("id");
        const QString id = idValue.toString();
        if (id.isEmpty() || !isChatModel(id))
            continue;
        std::optional<QDateTime> released;
        const auto created = item.value(QLatin1String("created"));
        if (created.isDouble()) {
            const double seconds = created.toDouble();
            if (std::trunc(seconds) != seconds || std::abs(seconds) > 9.2e18)
                JsonRead::unexpected("created");
            released = QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
        }
        list.append({id, id, released});
    }
    ProviderHttp::sortModels(list);
    return list;
}

QCoro::Task<AssistantReply> OpenAIProvider::askAsync(AssistantSettings settings, QString key, QString system,
    QList<AssistantMessage> messages, QList<AssistantAction> actions, TextCallback onText, std::stop_token stop)
{
    auto response = co_await ProviderHttp::sendAsync(
        askRequest(settings, key, system, messages, actions), QStringLiteral("OpenAI"), key, stop);
    SseReader reader(response->body());
    Stream stream(settings.model, key);
    while (auto event = co_await reader.nextAsync(stop)) {
        const QString piece = stream.handle(*event);
        if (stream.done())
            break;
        if (onText && !piece.isEmpty())
            co_await onText(piece);
    }
    co_return stream.reply();
}

QCoro::Task<QList<AssistantModel>> OpenAIProvider::listModelsAsync(
    AssistantSettings settings, QString key, std::stop_token stop)
{
    auto response = co_await ProviderHttp::sendAsync(modelsRequest(settings, key), QStringLiteral("OpenAI"), key, stop);
    const QString body = co_await response->readAllAsync(stop);
    co_return models(body);
}

} // namespace Tarnwick::Assistant::Providers
