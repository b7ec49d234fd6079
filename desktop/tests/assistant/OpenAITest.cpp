#include "TestSources.h"
#include "assistant/AssistantException.h"
#include "assistant/providers/OpenAIProvider.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Assistant;
using namespace Tarnwick::Assistant::Providers;

namespace {

AssistantMessage msg(AssistantRole role, OptionalString text, OptionalString callId = {}, OptionalString action = {},
    OptionalString arguments = {})
{
    return {role, std::move(text), std::move(callId), std::move(action), std::move(arguments), {}};
}

AssistantReply replyOf(const QByteArray &captured, QStringList *pieces = nullptr)
{
    OpenAIProvider::Stream stream(QStringLiteral("configured"), QStringLiteral("sekret"));
    for (const auto &event : Test::readAll({captured})) {
        const QString piece = stream.handle(event);
        if (stream.done())
            break;
        if (pieces && !piece.isEmpty())
            pieces->append(piece);
    }
    return stream.reply();
}

} // namespace

TEST(OpenAIProvider, IsChatModel)
{
    for (const char *yes : {"gpt-5", "o3", "o4-mini", "GPT-5"})
        EXPECT_TRUE(OpenAIProvider::isChatModel(yes)) << yes;
    for (const char *no :
        {"gpt-4o-audio-preview", "gpt-image-1", "o1-search", "text-embedding-3", "davinci", "omni", "o"})
        EXPECT_FALSE(OpenAIProvider::isChatModel(no)) << no;
}

TEST(OpenAIProvider, Request)
{
    const AssistantSettings settings {AssistantProvider::OpenAI, {}, QStringLiteral("gpt-5")};
    AssistantMessage user = msg(AssistantRole::User, "look");
    user.images = makeList<AssistantImage>({{"Image/JPEG", "/9j/ 4AAQ"}});
    const QList<AssistantMessage> messages {
        msg(AssistantRole::User, "q1"),
        msg(AssistantRole::Action, "", "c1", "read_output", R"({"lines":5})"),
        msg(AssistantRole::Action, {}, "c2", "list_subscriptions", " "),
        msg(AssistantRole::Result, "r1", "c1"),
        msg(AssistantRole::Result, "", "c2"),
        msg(AssistantRole::Assistant, "a"),
        user,
    };
    const auto request
        = OpenAIProvider::askRequest(settings, "sekret", "SYS", messages, {{"open_shell", "Opens", "", false}});
    EXPECT_EQ(request.url, "https://api.openai.com/v1/chat/completions");
    EXPECT_EQ(request.headers,
        (QList<std::pair<QByteArray, QByteArray>> {
            {"Authorization", "Bearer sekret"}, {"accept", "text/event-stream"}}));
    EXPECT_EQ(request.content->body.toStdString(),
        R"({"model":"gpt-5","stream":true,"stream_options":{"include_usage":true},"max_completion_tokens":16000,)"
        R"("messages":[{"role":"system","content":"SYS"},{"role":"user","content":"q1"},{"role":"assistant",)"
        R"("content":null,"tool_calls":[{"id":"c1","type":"function","function":{"name":"read_output",)"
        R"("arguments":"{\u0022lines\u0022:5}"}},{"id":"c2","type":"function","function":{"name":"list_subscriptions",)"
        R"("arguments":"{}"}}]},{"role":"tool","tool_call_id":"c1","content":"r1"},{"role":"tool",)"
        R"("tool_call_id":"c2","content":""},{"role":"assistant","content":"a"},{"role":"user","content":[)"
        R"({"type":"image_url","image_url":{"url":"data:image/jpeg;base64,/9j/4AAQ"}},{"type":"text",)"
        R"("text":"look"}]}],"tools":[{"type":"function","function":{"name":"open_shell","description":)"
        R"("Opens","parameters":{}}}]})");
}

TEST(OpenAIProvider, StreamWithTextCallsAndUsage)
{
    QStringList pieces;
    const auto reply = replyOf(
        "data: {\"model\":\"gpt-5-2026\",\"choices\":[{\"delta\":{\"role\":\"assistant\",\"content\":\"Hi\"}}]}\n\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\" there\"}}]}\n\n"
        "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"id\":\"call_1\",\"function\":{\"name\":"
        "\"run_command\",\"arguments\":\"\"}}]}}]}\n\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"{\\\"line\"}}]}}]}\n\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":0,\"function\":{\"arguments\":\"\\\":\\\"ls\\\"}\"}}]}}]}"
        "\n\n"
        "data: "
        "{\"choices\":[{\"delta\":{\"tool_calls\":[{\"index\":1,\"id\":\"call_2\",\"function\":{\"name\":\"x\"}}]}}]}"
        "\n\n"
        "data: {\"choices\":[{\"delta\":{\"tool_calls\":[{\"id\":\"call_3\",\"function\":{\"name\":\"y\"}}]},"
        "\"finish_reason\":\"length\"}]}\n\n"
        "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":11,\"completion_tokens\":7}}\n\n"
        "data: [DONE]\n\n"
        "data: {\"choices\":[{\"delta\":{\"content\":\"never\"}}]}\n\n",
        &pieces);
    EXPECT_EQ(pieces, (QStringList {"Hi", " there"}));
    EXPECT_EQ(reply.text, "Hi there");
    EXPECT_EQ(reply.model, "gpt-5-2026");
    EXPECT_EQ(reply.inputTokens, 11);
    EXPECT_EQ(reply.outputTokens, 7);
    EXPECT_TRUE(reply.wasCut());
    ASSERT_TRUE(reply.calls);
    EXPECT_EQ(*reply.calls,
        (QList<AssistantCall> {
            {"call_1", "run_command", "{\"line\":\"ls\"}"}, {"call_2", "x", "{}"}, {"call_3", "y", "{}"}}));
}

TEST(OpenAIProvider, StreamEndings)
{
    const auto filtered = replyOf("data: {\"choices\":[{\"delta\":{},\"finish_reason\":\"content_filter\"}]}");
    EXPECT_TRUE(filtered.refused);
    EXPECT_EQ(filtered.model, "configured");
    EXPECT_FALSE(filtered.calls);
    try {
        replyOf("data: {\"error\":{\"message\":\"server had an error with sekret\"}}\n\n");
        FAIL();
    } catch (const AssistantException &e) {
        EXPECT_EQ(e.message(), "OpenAI stopped the answer: server had an error with ***");
    }
    EXPECT_THROW(replyOf("data: {\"usage\":{\"prompt_tokens\":\"many\"}}\n\n"), Tarnwick::Core::Error);
}

TEST(OpenAIProvider, ModelList)
{
    const auto models
        = OpenAIProvider::models(R"({"data":[{"id":"gpt-5","created":1700000000},{"id":"o3","created":"1800000000"},)"
                                 R"({"id":"whisper-1","created":1},{"id":"gpt-6","created":1800000000},{"id":"o1"}]})");
    QStringList ids;
    for (const auto &m : models)
        ids << m.id;
    EXPECT_EQ(ids, (QStringList {"gpt-6", "gpt-5", "o1", "o3"}));
    EXPECT_EQ(models[1].released, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(models[1].name, "gpt-5");
    EXPECT_THROW(OpenAIProvider::models(R"({"data":[{"id":"gpt-5","created":1.5}]})"), Tarnwick::Core::Error);
}
