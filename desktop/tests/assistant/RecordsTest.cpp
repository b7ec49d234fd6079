#include "assistant/AssistantRecords.h"
#include "assistant/AssistantSettings.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Assistant;

TEST(AssistantRecords, WasCutOnlyForTheTwoExactReasons)
{
    const std::pair<OptionalString, bool> cases[] = {{QStringLiteral("max_tokens"), true},
        {QStringLiteral("length"), true}, {QStringLiteral("MAX_TOKENS"), false}, {QStringLiteral("Length"), false},
        {QStringLiteral("end_turn"), false}, {std::nullopt, false}};
    for (const auto &[reason, cut] : cases) {
        AssistantReply reply;
        reply.stopReason = reason;
        EXPECT_EQ(reply.wasCut(), cut) << reason.value_or("null").toStdString();
    }
}

TEST(AssistantRecords, NeedsActionsWhenAtLeastOneCall)
{
    AssistantReply reply;
    EXPECT_FALSE(reply.needsActions());
    reply.calls = makeList<AssistantCall>({});
    EXPECT_FALSE(reply.needsActions());
    reply.calls = makeList<AssistantCall>({{"c1", "read_output", "{}"}});
    EXPECT_TRUE(reply.needsActions());
}

TEST(AssistantRecords, ListsCompareByIdentity)
{
    const AssistantMessage m {AssistantRole::User, QStringLiteral("hi"), {}, {}, {}, {}};
    AssistantRequest a {AssistantContext {QStringLiteral("Tarnwick")}, makeList<AssistantMessage>({m}), "task", {}, {}};
    AssistantRequest b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.history = makeList<AssistantMessage>({m});
    EXPECT_NE(a, b);
    // Null and empty strings are different members.
    AssistantMessage n = m;
    n.text = QString();
    AssistantMessage z = m;
    z.text.reset();
    EXPECT_NE(n, z);
}

TEST(AssistantRecords, ModelsCompareTheInstantWhateverTheOffset)
{
    const QDateTime utc(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    const QDateTime plusTwo(QDate(2025, 3, 1), QTime(14, 0), Qt::OffsetFromUTC, 7200);
    const AssistantModel a {"m", "M", utc}, b {"m", "M", plusTwo}, undated {"m", "M", std::nullopt};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, undated);
    EXPECT_EQ(b.toString(), "AssistantModel { Id = m, Name = M, Released = 03/01/2025 14:00:00 +02:00 }");
    EXPECT_EQ(undated.toString(), "AssistantModel { Id = m, Name = M, Released =  }");
}

TEST(AssistantRecords, TextForm)
{
    EXPECT_EQ(AssistantCall({"c1", "read_output", "{}"}).toString(),
        "AssistantCall { Id = c1, Name = read_output, Arguments = {} }");
    const AssistantMessage user {AssistantRole::User, std::nullopt, {}, {}, {}, {}};
    EXPECT_EQ(
        user.toString(), "AssistantMessage { Role = User, Text = , CallId = , Action = , Arguments = , Images =  }");
    AssistantReply reply {"t", "m", 3, 4, QStringLiteral("length"), false, makeList<AssistantCall>({})};
    EXPECT_EQ(reply.toString(),
        "AssistantReply { Text = t, Model = m, InputTokens = 3, OutputTokens = 4, StopReason = length, "
        "Refused = False, Calls = System.Collections.Generic.List`1[Tarnwick.Assistant.AssistantCall], "
        "WasCut = True, NeedsActions = False }");
    AssistantRequest request;
    EXPECT_TRUE(request.toString().startsWith("AssistantRequest { Context = AssistantContext { Tool = , "));
}
