#include "assistant/AssistantPrompt.h"

#include <gtest/gtest.h>

using namespace Tarnwick::Assistant;

namespace {
AssistantContext tool(QString name)
{
    AssistantContext c;
    c.tool = std::move(name);
    return c;
}
} // namespace

TEST(AssistantPrompt, HeadLines)
{
    EXPECT_EQ(
        AssistantPrompt::contextBlock(tool("Shell"), "list vms"), "CONTEXT\nTool: Shell\nTask: list vms\nEND CONTEXT");
    EXPECT_EQ(AssistantPrompt::contextBlock(AssistantContext {}, ""), "CONTEXT\nTool: \nTask: \nEND CONTEXT");

    AssistantContext c = tool("T");
    c.platform = QStringLiteral("  ");
    c.selection = QStringLiteral("  vm1  ");
    c.database = QStringLiteral("db");
    EXPECT_EQ(AssistantPrompt::contextBlock(c, " q "),
        "CONTEXT\nTool: T\nConnection: database db\nSelection: vm1\nTask: q\nEND CONTEXT");
    c.server = QStringLiteral("srv");
    EXPECT_TRUE(AssistantPrompt::contextBlock(c, "q").contains("\nConnection: server srv, database db\n"));
    c.database.reset();
    EXPECT_TRUE(AssistantPrompt::contextBlock(c, "q").contains("\nConnection: server srv\n"));
}

TEST(AssistantPrompt, SectionsFoldLineEndsAndDropBlanks)
{
    AssistantContext c = tool("T");
    c.objects = QStringLiteral("a\r\nb\rc");
    c.rules = QStringLiteral("   ");
    EXPECT_EQ(AssistantPrompt::contextBlock(c, "q"), "CONTEXT\nTool: T\nObjects:\na\nb\rc\nTask: q\nEND CONTEXT");
}

TEST(AssistantPrompt, BudgetCutKeepsWholeLinesAndTheNote)
{
    // Lines of 99 characters plus LF, far more than the budget.
    QString objects;
    for (int i = 0; i < 400; ++i)
        objects += QString(99, QChar(u'a' + i % 26)) + u'\n';
    objects.chop(1);
    AssistantContext c = tool("T");
    c.objects = objects;
    c.output = QString(1000, u'o');
    const QString block = AssistantPrompt::contextBlock(c, "q");
    EXPECT_LE(block.size(), AssistantPrompt::BlockBudget);

    const QString head = "CONTEXT\r\nTool: T\r\n";
    const QString tail = "Task: q\nEND CONTEXT";
    const qsizetype budget = 32768 - head.size() - tail.size() - 1009 - 7 - 3;
    const qsizetype lastLf = objects.lastIndexOf(u'\n', budget - 136);
    const QString expectedObjects = objects.left(lastLf) + u'\n' + AssistantPrompt::TrimNote;
    EXPECT_EQ(block, "CONTEXT\nTool: T\nObjects:\n" + expectedObjects + "\nOutput:\n" + *c.output + "\n" + tail);
}

TEST(AssistantPrompt, FitWithoutALineEndGivesTheNoteAlone)
{
    EXPECT_EQ(AssistantPrompt::fit(QString(500, u'x'), 300), AssistantPrompt::TrimNote);
    EXPECT_EQ(AssistantPrompt::fit("short", 300), "short");
}

TEST(AssistantPrompt, SectionWithTooSmallABudgetIsLeftOut)
{
    AssistantContext c = tool("T");
    // A selection line that leaves the first section less than 136 characters.
    c.selection = QString(32768 - 200, u's');
    c.objects = QString(300, u'o');
    c.output = QStringLiteral("out");
    const QString block = AssistantPrompt::contextBlock(c, "q");
    EXPECT_FALSE(block.contains("Objects:"));
    EXPECT_TRUE(block.contains("\nOutput:\nout\nTask: q"));
}

TEST(AssistantPrompt, SystemPromptShape)
{
    const auto lines = AssistantPrompt::System.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.size(), 32);
    EXPECT_FALSE(AssistantPrompt::System.endsWith("\n"));
    EXPECT_EQ(AssistantPrompt::TrimNote.size(), 135);
    EXPECT_TRUE(lines[31].startsWith("- Shell: write Azure CLI as a single line."));
}
