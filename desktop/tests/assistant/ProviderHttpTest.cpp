#include "assistant/ProviderHttp.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Assistant;

TEST(ProviderHttp, ErrorMessage)
{
    EXPECT_EQ(ProviderHttp::errorMessage(
                  R"({"error":{"type":"x","message":"  bad key KEY123 here "}})", QStringLiteral("KEY123")),
        "bad key *** here");
    EXPECT_EQ(
        ProviderHttp::errorMessage(R"({"error":{"message":null}})", std::nullopt), R"({"error":{"message":null}})");
    const QString html = "<html>" + QString(500, u'x') + "</html>";
    EXPECT_EQ(ProviderHttp::errorMessage("  " + html, std::nullopt), html.left(400) + "...");
    EXPECT_EQ(ProviderHttp::errorMessage("", QStringLiteral("k")), "");
}

TEST(ProviderHttp, StatusMessages)
{
    const QString body = R"({"error":{"message":"invalid x-api-key sekret"}})";
    EXPECT_EQ(ProviderHttp::statusMessage(401, "Anthropic", body, "sekret"),
        "Anthropic refused the key: invalid x-api-key *** Check it, and save it again.");
    EXPECT_EQ(ProviderHttp::statusMessage(403, "OpenAI", body, "sekret"),
        "OpenAI would not allow this with the key: invalid x-api-key *** Check the key's permissions, and save "
        "it again if you change them.");
    EXPECT_EQ(ProviderHttp::statusMessage(429, "OpenAI", body, "sekret"),
        "OpenAI is rate limiting this key. Wait a moment and ask again.");
    EXPECT_EQ(ProviderHttp::statusMessage(500, "Anthropic", "", "sekret"), "Anthropic said 500: ");
}

TEST(ProviderHttp, Turns)
{
    using R = AssistantRole;
    QList<AssistantMessage> messages;
    for (R r : {R::User, R::Action, R::Action, R::Result, R::Result, R::Assistant, R::User, R::User})
        messages.append({r, {}, {}, {}, {}, {}});
    QList<qsizetype> sizes;
    for (const auto &turn : ProviderHttp::turns(messages))
        sizes << turn.size();
    EXPECT_EQ(sizes, (QList<qsizetype> {1, 2, 2, 1, 1, 1}));
}

TEST(ProviderHttp, WriteJson)
{
    const std::pair<OptionalString, QString> cases[] = {
        {std::nullopt, "{}"},
        {QStringLiteral("  "), "{}"},
        {QStringLiteral("[1, 2]"), "[1,2]"},
        {QStringLiteral("{ \"z\": 1,\n \"a\": \"x y\" }"), R"({"z":1,"a":"x y"})"},
        {QStringLiteral("{bad"), "{}"},
        {QStringLiteral("1 2"), "{}"},
    };
    for (const auto &[in, out] : cases) {
        const auto content = ProviderHttp::json([&](Tarnwick::Core::JsonWriter &w) { ProviderHttp::writeJson(w, in); });
        EXPECT_EQ(QString::fromUtf8(content.body), out) << in.value_or("null").toStdString();
        EXPECT_EQ(content.contentType, "application/json; charset=utf-8");
    }
}
