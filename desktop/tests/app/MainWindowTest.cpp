#include "AppFixture.h"

#include <Tarnwick.Shell.Desktop/ViewModels/CommandItemViewModel.h>
#include <desktop-ui/DialogService.h>
#include <desktop-ui/MenuKeys.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarnwickShellDesktopPlugin)

using namespace Tarnwick;
using Test::pumpUntil;
using Test::run;

namespace {

QQuickWindow *shownWindow(const QString &title)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == title)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

QQuickItem *item(QQuickWindow *window, const char *name)
{
    if (auto *found = window->findChild<QQuickItem *>(QString::fromLatin1(name)))
        return found;
    return window->contentItem()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// Items by name among the visual children, where delegates live without a QObject parent.
void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (root->objectName() == name)
        found << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, found);
}

class MainWindowTest : public Test::MainViewModelTest {
protected:
    void SetUp() override
    {
        MainViewModelTest::SetUp();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        Desktop::DialogService::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnwick/Shell/Desktop/Views/MainWindow.qml")));
        QObject *object
            = component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}});
        ASSERT_TRUE(object) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow *>(object));
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed(); }));
    }

    void TearDown() override
    {
        if (QQuickWindow *question = shownWindow(QStringLiteral("Tarnwick")))
            question->close();
        window.reset();
        MainViewModelTest::TearDown();
    }

    // Answers the shown question by its button.
    void answer(const char *button)
    {
        QQuickWindow *question = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (question = shownWindow(QStringLiteral("Tarnwick"))) != nullptr; }));
        QQuickItem *buttonItem = item(question, button);
        ASSERT_TRUE(buttonItem);
        QMetaObject::invokeMethod(buttonItem, "clicked");
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(MainWindowTest, TheWelcomePanelShowsExactlyWhileThereIsNoTab)
{
    EXPECT_EQ(window->title(), QStringLiteral("Tarnwick Shell"));
    EXPECT_EQ(window->width(), 1280);
    EXPECT_EQ(window->height(), 800);
    QQuickItem *welcome = item(window.get(), "WelcomePanel");
    QQuickItem *tabs = item(window.get(), "TabArea");
    ASSERT_TRUE(welcome && tabs);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(tabs->isVisible());

    showOpen(QStringLiteral("A"));
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(tabs->isVisible());

    run(model->closeAllAsync());
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(tabs->isVisible());
}

TEST_F(MainWindowTest, TheSignInHintShowsInTheSideColumn)
{
    QQuickItem *error = item(window.get(), "ErrorText");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isVisible());
    run(model->openBashCommand()->executeAsync());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(),
        QStringLiteral("Sign in with the account button at the top right, then open Cloud Shell again."));
}

TEST_F(MainWindowTest, ATabsCloseButtonClosesItsOwnTabSelectedOrNot)
{
    showOpen(QStringLiteral("A"));
    showOpen(QStringLiteral("B"));
    QList<QQuickItem *> buttons;
    ASSERT_TRUE(pumpUntil([&] {
        buttons.clear();
        QQuickItem *root = window->contentItem();
        collect(root->parentItem() ? root->parentItem() : root, QStringLiteral("CloseTabButton"), buttons);
        return buttons.size() == 2;
    }));
    std::sort(buttons.begin(), buttons.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
    QMetaObject::invokeMethod(buttons.first(), "clicked"); // A, while B is selected
    ASSERT_TRUE(pumpUntil([&] { return model->tabs()->count() == 1; }));
    EXPECT_EQ(dialogs->questions, QStringList {QStringLiteral("Close A?")});
    EXPECT_EQ(model->tabs()->at(0)->title(), QStringLiteral("B"));
    EXPECT_EQ(model->selectedTab()->title(), QStringLiteral("B"));
}

TEST_F(MainWindowTest, ClosingWithoutAnOpenTabNeedsNoQuestion)
{
    auto connection = std::make_shared<Tarnwick::Test::FakeConnection>();
    connections << connection;
    run(model->showAsync(makeTab(QStringLiteral("Ended"), connection)));
    connection->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return model->selectedTab()->hasEnded(); }));

    window->close();
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(shownWindow(QStringLiteral("Tarnwick")), nullptr);
}

TEST_F(MainWindowTest, ClosingWithAnOpenTabAsksAndYesClosesEveryTabThenTheWindow)
{
    showOpen(QStringLiteral("A"));
    showOpen(QStringLiteral("B"), Shell::ShellKind::Bash);

    window->close();
    answer("NoButton");
    ASSERT_TRUE(pumpUntil([&] { return shownWindow(QStringLiteral("Tarnwick")) == nullptr; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model->tabs()->count(), 2);

    window->close();
    QQuickWindow *question = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (question = shownWindow(QStringLiteral("Tarnwick"))) != nullptr; }));
    EXPECT_EQ(item(question, "QuestionText")->property("text").toString(), QStringLiteral("Close Tarnwick Shell?"));
    EXPECT_EQ(item(question, "DetailText")->property("text").toString(),
        QStringLiteral("Your Cloud Shell tabs close, and anything running in them stops. Files in your clouddrive are "
                       "kept."));
    answer("YesButton");
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(model->tabs()->count(), 0);
    EXPECT_EQ(connections.at(0)->disposed, 1);
    EXPECT_EQ(connections.at(1)->disposed, 1);
}

// Rows of a side-column list as they stand now, top first.
QList<QQuickItem *> rows(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    QQuickItem *root = window->contentItem();
    collect(root->parentItem() ? root->parentItem() : root, name, found);
    found.removeIf([](QQuickItem *row) { return !row->isVisible(); });
    std::sort(found.begin(), found.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return found;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

TEST_F(MainWindowTest, TheSideColumnListsSubscriptionsAndSavedCommands)
{
    run(model->loadSubscriptionsAsync());
    QQuickItem *note = item(window.get(), "SubscriptionsNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Sign in to see your subscriptions."));
    EXPECT_FALSE(item(window.get(), "SubscriptionList")->isVisible());
    EXPECT_TRUE(item(window.get(), "CommandsEmpty")->isVisible());
    EXPECT_FALSE(item(window.get(), "CommandList")->isVisible());

    signIn->signedIn = true;
    signIn->remembered = Core::SignInAccount {QStringLiteral("ada@example.com"), std::nullopt};
    resourceManager.enqueue(Tarnwick::Test::FakeResponse(200,
        R"({"value":[{"subscriptionId":"id-1","displayName":"Dev","state":"Enabled"},)"
        R"({"subscriptionId":"id-2","displayName":"Old","state":"Disabled"}]})"));
    run(account->refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return rows(window.get(), QStringLiteral("SubscriptionRow")).size() == 2; }));
    EXPECT_FALSE(note->isVisible());

    windows->answer = Shell::SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")};
    run(model->addCommandAsync());
    ASSERT_TRUE(pumpUntil([&] { return rows(window.get(), QStringLiteral("CommandRow")).size() == 1; }));
    EXPECT_FALSE(item(window.get(), "CommandsEmpty")->isVisible());
    const QList<QQuickItem *> commandRows = rows(window.get(), QStringLiteral("CommandRow"));
    EXPECT_TRUE(commandRows.first()->property("highlighted").toBool());
}

TEST_F(MainWindowTest, ADoubleClickPastesTheCommandAndTheMenuKeysRunAndAdd)
{
    Desktop::MenuKeys::add(window.get());
    windows->answer = Shell::SavedCommand {QString(), QStringLiteral("echo hi")};
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return model->commands()->count() == 1; }));
    EXPECT_EQ(windows->headings, QStringList {QStringLiteral("Add command")});

    showOpen(QStringLiteral("Terminal (bash)"));
    model->setSelectedCommand(nullptr);
    QList<QQuickItem *> commandRows;
    ASSERT_TRUE(pumpUntil([&] { return (commandRows = rows(window.get(), QStringLiteral("CommandRow"))).size() == 1; }));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centreOf(commandRows.first()));
    ASSERT_TRUE(pumpUntil([&] { return !connections.last()->typed.isEmpty(); }));
    EXPECT_EQ(connections.last()->typed, QStringLiteral("echo hi")); // pasted, not run
    ASSERT_TRUE(pumpUntil([&] { return item(window.get(), "Terminal")->hasActiveFocus(); }));

    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return connections.last()->typed == QStringLiteral("echo hiecho hi\r"); }));
}

TEST_F(MainWindowTest, DeleteOnTheListAsksBeforeRemoving)
{
    windows->answer = Shell::SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")};
    run(model->addCommandAsync());
    QList<QQuickItem *> commandRows;
    ASSERT_TRUE(pumpUntil([&] { return (commandRows = rows(window.get(), QStringLiteral("CommandRow"))).size() == 1; }));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(commandRows.first()));
    ASSERT_TRUE(pumpUntil([&] { return item(window.get(), "CommandList")->hasActiveFocus(); }));

    dialogs->answer = false;
    QTest::keyClick(window.get(), Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil([&] { return dialogs->questions.size() == 1; }));
    EXPECT_EQ(dialogs->questions.first(), QStringLiteral("Remove Groups?"));
    EXPECT_EQ(model->commands()->count(), 1);

    dialogs->answer = true;
    QTest::keyClick(window.get(), Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil([&] { return model->commands()->count() == 0; }));
    EXPECT_TRUE(commandStore->commands().isEmpty());
}

} // namespace
