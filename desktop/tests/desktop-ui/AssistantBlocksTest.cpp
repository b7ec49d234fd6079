#include "QuickSupport.h"

#include <desktop-ui/assistant/AssistantBlocks.h>
#include <desktop-ui/assistant/AssistantMessageViewModel.h>
#include <desktop-ui/assistant/InlineCode.h>

#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace Tarnwick::Desktop;
using B = AssistantBlock;
using S = AssistantSpan;

TEST(AssistantBlocks, SplitsProseAndFences)
{
    struct Case {
        const char *what;
        QString text;
        QList<B> blocks;
    };
    const Case cases[] = {
        {"CR LF, prose code prose", "Run this:\r\n```bash\r\naz login\r\n```\r\nThen look.",
            {{false, "", "Run this:"}, {true, "bash", "az login"}, {false, "", "Then look."}}},
        {"unclosed fence", "a\n```\nx\n\ny", {{false, "", "a"}, {true, "", "x\n\ny"}}},
        {"indented opener is prose; indented closer closes", " ```\nb\n```py\nc\n   ```  \nd",
            {{false, "", "```\nb"}, {true, "py", "c"}, {false, "", "d"}}},
        {"a fence with a tag inside an open fence is code", "```\n```sh\n```", {{true, "", "```sh"}}},
        {"two fences, empty fence", "```\n```\n```\nz\n```", {{true, "", ""}, {true, "", "z"}}},
        {"blank prose gives nothing, blank lines inside stay", "\n\n a\n\nb \n\n", {{false, "", "a\n\nb"}}},
        {"empty", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssistantBlocks::split(c.text), c.blocks) << c.what;
}

TEST(AssistantBlocks, SpansOfALine)
{
    struct Case {
        QString line;
        QList<S> spans;
    };
    const Case cases[] = {
        {"use `az` now", {{false, "use "}, {true, "az"}, {false, " now"}}},
        {"a `` b", {{false, "a "}, {false, "``"}, {false, " b"}}},
        {"one ` tick", {{false, "one ` tick"}}},
        {"`x` `y", {{true, "x"}, {false, " `y"}}},
        {"plain", {{false, "plain"}}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AssistantBlocks::spans(c.line), c.spans) << c.line.toStdString();
}

TEST(AssistantBlocks, ArgumentsKeepOrderAndNumberText)
{
    EXPECT_EQ(AssistantBlocks::argumentLines(R"({"zeta":"a \"b\"","alpha":1.50,"o":{"k":[1, 2]},"n":null})"),
        "zeta: a \"b\"\nalpha: 1.50\no: {\"k\":[1, 2]}\nn: null");
    EXPECT_EQ(AssistantBlocks::argumentLines("[1,2]"), "[1,2]");
    EXPECT_EQ(AssistantBlocks::argumentLines("not json"), "not json");
    EXPECT_EQ(AssistantBlocks::argumentLines("{}"), "");
    EXPECT_EQ(AssistantBlocks::argumentLines("  "), "");

    EXPECT_EQ(AssistantBlocks::scriptOf(R"({"name":"x y","command":"az group list"})"), "az group list");
    EXPECT_EQ(AssistantBlocks::scriptOf(R"({"command":"ls"})"), std::nullopt);
    EXPECT_EQ(AssistantBlocks::scriptOf(R"({"a":"a b","b":"longerword"})"), std::nullopt);
    EXPECT_EQ(AssistantBlocks::scriptOf(R"({"a":"1\n2","b":"3 4"})"), "1\n2");
    EXPECT_EQ(AssistantBlocks::scriptOf("[\"a b\"]"), std::nullopt);
    EXPECT_EQ(AssistantBlocks::scriptOf("{"), std::nullopt);
}

TEST(AssistantBlocks, ActionBubbleShowsControlCharactersVisibly)
{
    AssistantMessageViewModel bubble(
        Tarnwick::Assistant::AssistantCall {"c", "run_command", R"({"command":"ls\nrm -rf ~\u202e\u0007"})"}, "");
    EXPECT_EQ(bubble.arguments(), QString::fromUtf8("command: ls<U+000A>rm -rf ~<U+202E><U+0007>"));
    EXPECT_EQ(bubble.who(), "Action: run_command");
}

TEST(InlineCodeText, ShowsCodeSpansWithoutBackticksAndNeverAsMarkup)
{
    Tarnwick::Test::prepareQuick();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Tarnwick.Desktop\nTextEdit { textFormat: TextEdit.PlainText; "
                      "property InlineCode code: InlineCode { target: parent; background: \"#336699\" } }",
        QUrl("qrc:/test/Inline.qml"));
    std::unique_ptr<QObject> edit(component.create());
    ASSERT_TRUE(edit) << component.errorString().toStdString();
    auto *inline_ = edit->property("code").value<InlineCode *>();
    ASSERT_TRUE(inline_);
    inline_->setTarget(edit.get());

    inline_->setText("Run <b>`az login`</b> <img src=\"http://x/y.png\">");
    EXPECT_EQ(edit->property("text").toString(), "Run <b>az login</b> <img src=\"http://x/y.png\">");
    QTextDocument *document = edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    EXPECT_EQ(document->toPlainText(), "Run <b>az login</b> <img src=\"http://x/y.png\">");
    // "az login" starts after "Run <b>".
    auto formatAt = [&](int position) {
        QTextCursor cursor(document);
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt(7).background().color(), QColor("#336699"));
    EXPECT_NE(formatAt(2).background().color(), QColor("#336699"));

    inline_->setText("no code here");
    EXPECT_EQ(edit->property("text").toString(), "no code here");
}
