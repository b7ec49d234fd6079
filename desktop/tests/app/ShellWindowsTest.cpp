#include "../support/EventLoop.h"

#include <Tarnwick.Shell.Desktop/windows/ShellWindows.h>
#include <core/async/Async.h>
#include <desktop-ui/mvvm/DialogService.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <gtest/gtest.h>

using namespace Tarnwick;
using Shell::SavedCommand;
using Shell::Desktop::ShellWindows;
using Test::pumpUntil;

namespace {

class ShellWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        Desktop::DialogService::prepareEngine(engine);
        owner.resize(800, 600);
        owner.show();
        ASSERT_TRUE(pumpUntil([&] { return owner.isExposed(); }));
    }

    // Starts an ask and returns the dialog once it shows.
    QQuickWindow *ask(const QString &heading, std::optional<SavedCommand> existing = std::nullopt)
    {
        done = false;
        result.reset();
        Core::startDetached([this, heading, existing]() -> QCoro::Task<void> {
            result = co_await windows.askCommandAsync(heading, existing);
            done = true;
        });
        QQuickWindow *dialog = nullptr;
        pumpUntil([&] {
            for (QWindow *window : QGuiApplication::topLevelWindows()) {
                if (window->isVisible() && window->title() == heading)
                    dialog = qobject_cast<QQuickWindow *>(window);
            }
            return dialog != nullptr;
        });
        // Keys go to the dialog once it is active and its command box has the focus.
        if (dialog)
            pumpUntil([&] { return dialog->activeFocusItem() != nullptr; });
        return dialog;
    }

    static QQuickItem *part(QQuickWindow *dialog, const char *name)
    {
        if (auto *found = dialog->findChild<QQuickItem *>(QString::fromLatin1(name)))
            return found;
        return dialog->contentItem()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }

    static void type(QQuickWindow *dialog, const char *name, const QString &text)
    {
        QQuickItem *box = part(dialog, name);
        box->forceActiveFocus();
        box->setProperty("text", text);
    }

    QQmlEngine engine;
    QQuickWindow owner;
    bool hasOwner = true;
    ShellWindows windows {[this]() -> QWindow * { return hasOwner ? &owner : nullptr; }, &engine};
    bool done = false;
    std::optional<SavedCommand> result;
};

TEST_F(ShellWindowsTest, SaveGivesTheTrimmedCommandAndRefusesOneThatBreaksTheRules)
{
    QQuickWindow *dialog = ask(QStringLiteral("Add command"));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(part(dialog, "Heading")->property("text").toString(), QStringLiteral("Add command"));
    EXPECT_EQ(dialog->width(), 560);
    EXPECT_TRUE(part(dialog, "CommandBox")->hasActiveFocus());
    QQuickItem *problem = part(dialog, "Problem");
    EXPECT_FALSE(problem->isVisible());

    // Enter in the box saves; a blank command is refused and the dialog stays.
    type(dialog, "CommandBox", QStringLiteral("   "));
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return problem->isVisible(); }));
    EXPECT_EQ(problem->property("text").toString(), QStringLiteral("Type the command."));
    type(dialog, "CommandBox", QStringLiteral("ls\nrm x"));
    QMetaObject::invokeMethod(part(dialog, "SaveButton"), "clicked");
    EXPECT_EQ(problem->property("text").toString(),
        QStringLiteral("A saved command is one line. Join the steps with && in bash or ; in PowerShell."));
    EXPECT_TRUE(part(dialog, "CommandBox")->hasActiveFocus());
    EXPECT_FALSE(done);

    type(dialog, "CommandBox", QStringLiteral("  az group list  "));
    type(dialog, "NameBox", QStringLiteral(" Groups "));
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(result, (SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")}));
}

TEST_F(ShellWindowsTest, AnEditOpensWithTheCommandSelectedAndEscapeCancels)
{
    QQuickWindow *dialog = ask(QStringLiteral("Edit command"), SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")});
    ASSERT_TRUE(dialog);
    QQuickItem *box = part(dialog, "CommandBox");
    EXPECT_EQ(box->property("selectedText").toString(), QStringLiteral("az group list"));
    EXPECT_EQ(part(dialog, "NameBox")->property("text").toString(), QStringLiteral("Groups"));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);

    dialog = ask(QStringLiteral("Add command"));
    ASSERT_TRUE(dialog);
    dialog->close(); // by its frame
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    EXPECT_EQ(result, std::nullopt);
}

TEST_F(ShellWindowsTest, WithoutAnOwnerNothingShowsAndNothingIsCopied)
{
    Tarnwick::Test::run(windows.copyAsync(QStringLiteral("id-1")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("id-1"));

    hasOwner = false;
    EXPECT_EQ(Tarnwick::Test::run(windows.askCommandAsync(QStringLiteral("Add command"), std::nullopt)), std::nullopt);
    Tarnwick::Test::run(windows.copyAsync(QStringLiteral("id-2")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("id-1"));
}

} // namespace
