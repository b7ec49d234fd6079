#include "TestStore.h"
#include "assistant/AssistantException.h"
#include "assistant/AssistantPrompt.h"
#include "assistant/AssistantService.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Tarnwick::Assistant;
using R = AssistantRole;

namespace {

AssistantMessage msg(R role, OptionalString text = QStringLiteral("t"))
{
    return {role, std::move(text), {}, {}, {}, {}};
}

QList<R> roles(const QList<AssistantMessage> &list)
{
    QList<R> out;
    for (const auto &m : list)
        out << m.role;
    return out;
}

AssistantRequest request(QList<AssistantMessage> history, QString task = QStringLiteral("q"))
{
    AssistantRequest r;
    r.context.tool = QStringLiteral("Shell");
    r.history = makeList(std::move(history));
    r.task = std::move(task);
    return r;
}

} // namespace

TEST(AssistantServiceMessages, HistoryRepair)
{
    struct Case {
        const char *what;
        QList<AssistantMessage> history;
        QList<R> sent; // before the new user turn
    };
    const Case cases[] = {
        {"starts at the first user", {msg(R::Assistant), msg(R::Action), msg(R::User), msg(R::Assistant)},
            {R::User, R::Assistant}},
        {"orphan results", {msg(R::User), msg(R::Result), msg(R::Result), msg(R::Assistant)}, {R::User, R::Assistant}},
        {"unanswered question", {msg(R::User), msg(R::Assistant), msg(R::User)}, {R::User, R::Assistant}},
        {"two unanswered", {msg(R::User), msg(R::User)}, {R::User}},
        {"call without result", {msg(R::User), msg(R::Action)}, {R::User}},
        {"blank answer dropped, blank result kept",
            {msg(R::User), msg(R::Assistant, " "), msg(R::Action, {}), msg(R::Result, {}), msg(R::Assistant)},
            {R::User, R::Action, R::Result, R::Assistant}},
    };
    for (const auto &c : cases) {
        auto list = AssistantService::messages(request(c.history));
        ASSERT_FALSE(list.isEmpty());
        EXPECT_EQ(list.takeLast().role, R::User) << c.what;
        EXPECT_EQ(roles(list), c.sent) << c.what;
    }
}

TEST(AssistantServiceMessages, ContinuationTaskWindowAndImages)
{
    const QList<AssistantMessage> acted {msg(R::User), msg(R::Action), msg(R::Result, {})};
    auto list = AssistantService::messages(request(acted, " "));
    EXPECT_EQ(list[2].text, QString());
    EXPECT_EQ(list.last().text, AssistantPrompt::contextBlock(request({}).context, AssistantService::ContinuationTask));
    EXPECT_TRUE(AssistantService::messages(request(acted, "next")).last().text->contains("Task: next"));

    QList<AssistantMessage> long25;
    for (int i = 0; i < 25; ++i)
        long25 << msg(i % 2 ? R::Assistant : R::User, QString::number(i));
    long25[6].images = makeList<AssistantImage>({{"image/png", "AAAA"}});
    list = AssistantService::messages(request(long25));
    EXPECT_EQ(list.first().text, "6");
    EXPECT_FALSE(list.first().images);
    // 6 to 23 (the unanswered 24 is dropped), then the new turn.
    EXPECT_EQ(list.size(), 18 + 1);

    auto r = request({});
    r.images = makeList<AssistantImage>({});
    EXPECT_FALSE(AssistantService::messages(r).last().images);
    r.images = makeList<AssistantImage>({{"image/png", "AAAA"}});
    EXPECT_EQ(AssistantService::messages(r).last().images, r.images);
}
