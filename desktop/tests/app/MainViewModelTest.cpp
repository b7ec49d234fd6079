#include "AppFixture.h"
#include <QSignalSpy>

#include <QFileInfo>

using namespace Tarnwick;
using Tarnwick::Shell::Desktop::ViewModels::MainViewModel;
using Tarnwick::Shell::Desktop::ViewModels::ShellTabViewModel;
using Test::MainViewModelTest;
using Test::pumpUntil;
using Test::run;

namespace {

TEST_F(MainViewModelTest, ClosingATabSelectsItsRightNeighbourElseTheNewLastElseNothing)
{
    struct Case {
        int close;
        QStringList left;
        std::optional<QString> selected;
    };
    const QList<Case> cases {
        {1, {QStringLiteral("A"), QStringLiteral("C")}, QStringLiteral("C")},
        {2, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("B")},
        {0, {QStringLiteral("B"), QStringLiteral("C")}, QStringLiteral("B")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.close);
        run(model->closeAllAsync());
        connections.clear();
        for (const QString &title : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")})
            showOpen(title);
        model->setSelectedTab(model->tabs()->at(c.close));
        run(model->closeTabAsync());
        EXPECT_EQ(titles(), c.left);
        ASSERT_TRUE(model->selectedTab());
        EXPECT_EQ(model->selectedTab()->title(), *c.selected);
        EXPECT_EQ(connections.at(c.close)->disposed, 1);
    }

    run(model->closeAllAsync());
    QSignalSpy canRun(model->closeTabCommand(), &Tarnwick::Desktop::AsyncCommand::canExecuteChanged);
    EXPECT_FALSE(model->closeTabCommand()->canExecute()) << "nothing selected";
    showOpen(QStringLiteral("Only"));
    EXPECT_TRUE(model->closeTabCommand()->canExecute());
    run(model->closeTabAsync());
    EXPECT_EQ(model->selectedTab(), nullptr);
    EXPECT_FALSE(model->hasTabs());
    EXPECT_EQ(model->tabs()->count(), 0);
    EXPECT_FALSE(model->closeTabCommand()->canExecute());
    EXPECT_GE(canRun.count(), 2) << "each change of selection re-asks the close command";
}

TEST_F(MainViewModelTest, HasTabsIsAnnouncedWithEveryAdditionAndRemoval)
{
    QStringList changed;
    QObject::connect(model.get(), &MainViewModel::propertyChanged, [&](const QString &name) { changed << name; });
    showOpen(QStringLiteral("A"));
    EXPECT_TRUE(model->hasTabs());
    EXPECT_GE(changed.count(QStringLiteral("HasTabs")), 2);
    changed.clear();
    run(model->closeTabAsync());
    EXPECT_FALSE(model->hasTabs());
    EXPECT_TRUE(changed.contains(QStringLiteral("SelectedTab")));
    EXPECT_GE(changed.count(QStringLiteral("HasTabs")), 2);
}

TEST_F(MainViewModelTest, OnlyAnOpenTabIsClosedAfterAQuestionWithItsDetail)
{
    ShellTabViewModel *bash = showOpen(QStringLiteral("Cloud Shell (Bash)"), Shell::ShellKind::Bash);
    ShellTabViewModel *local = showOpen(QStringLiteral("Terminal (bash)"));

    dialogs->answer = false;
    model->setSelectedTab(bash);
    run(model->closeTabAsync());
    model->setSelectedTab(local);
    run(model->closeTabAsync());
    EXPECT_EQ(dialogs->questions,
        QStringList({QStringLiteral("Close Cloud Shell (Bash)?"), QStringLiteral("Close Terminal (bash)?")}));
    EXPECT_EQ(dialogs->details,
        QStringList({QStringLiteral("Anything running in it stops. Files in your clouddrive are kept."),
            QStringLiteral("Anything running in it stops.")}));
    // No keeps the tab, open and selected.
    EXPECT_EQ(model->tabs()->count(), 2);
    EXPECT_EQ(model->selectedTab(), local);
    EXPECT_TRUE(local->isOpen());
    EXPECT_EQ(connections.at(1)->disposed, 0);

    dialogs->answer = true;
    run(model->closeTabAsync());
    EXPECT_EQ(titles(), QStringList({QStringLiteral("Cloud Shell (Bash)")}));

    // Opening and ended tabs go without a question.
    dialogs->questions.clear();
    Core::startDetached(model->showAsync(makeTab(QStringLiteral("Opening"), nullptr)));
    ASSERT_EQ(model->selectedTab()->stateText(), QStringLiteral("Opening"));
    run(model->closeTabAsync());
    connections.at(0)->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return bash->hasEnded(); }));
    model->setSelectedTab(bash);
    run(model->closeTabAsync());
    EXPECT_TRUE(dialogs->questions.isEmpty());
    EXPECT_FALSE(model->hasTabs());
}

TEST_F(MainViewModelTest, ASecondCloseOfAGoneTabDoesNothing)
{
    ShellTabViewModel *tab = showOpen(QStringLiteral("A"));
    showOpen(QStringLiteral("B"));
    QPointer<ShellTabViewModel> guard(tab);
    auto first = model->closeAsync(tab, false);
    auto second = model->closeAsync(tab, true);
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(connections.at(0)->disposed, 1);
    EXPECT_EQ(titles(), QStringList({QStringLiteral("B")}));
    EXPECT_TRUE(dialogs->questions.isEmpty());
    // Removed tabs go away with the event loop's deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_F(MainViewModelTest, AnOpenCommandRefusesASecondRunWhileItsTabOpensAndSignedOutEndsWithTheHint)
{
    signIn->gate.emplace();
    model->setError(QStringLiteral("Old error"));
    model->openBashCommand()->execute();
    EXPECT_FALSE(model->openBashCommand()->canExecute());
    model->openBashCommand()->execute();
    model->openPowerShellCommand()->execute();
    EXPECT_EQ(
        titles(), QStringList({QStringLiteral("Cloud Shell (Bash)"), QStringLiteral("Cloud Shell (PowerShell)")}));
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->selectedTab()->stateText(), QStringLiteral("Opening"));

    signIn->gate->trySetResult();
    ASSERT_TRUE(pumpUntil(
        [&] { return model->openBashCommand()->canExecute() && model->openPowerShellCommand()->canExecute(); }));
    // Each tab view model hears of its tab's end through a posted refresh.
    ASSERT_TRUE(pumpUntil([&] {
        const QList<ShellTabViewModel *> &items = model->tabs()->items();
        return std::all_of(items.begin(), items.end(), [](ShellTabViewModel *tab) { return tab->hasEnded(); });
    }));
    EXPECT_EQ(model->error(),
        std::optional<QString>(
            QStringLiteral("Sign in with the account button at the top right, then open Cloud Shell again.")));
    for (ShellTabViewModel *tab : model->tabs()->items()) {
        EXPECT_TRUE(tab->hasEnded());
        EXPECT_EQ(tab->stateText(), QStringLiteral("Closed with an error"));
    }

    // The next tab shown clears it.
    showOpen(QStringLiteral("A"));
    EXPECT_EQ(model->error(), std::nullopt);
}

TEST_F(MainViewModelTest, TheSignInHintFollowsOnlySignInFailures)
{
    struct Case {
        const char *name;
        std::exception_ptr failure;
        bool hint;
    };
    const QList<Case> cases {
        {"sign-in required", std::make_exception_ptr(Core::SignInRequiredException()), true},
        {"authentication required", std::make_exception_ptr(Core::AuthenticationRequiredException()), true},
        {"wrapped",
            std::make_exception_ptr(Core::Error(
                QStringLiteral("Outer."), std::make_exception_ptr(Core::AuthenticationRequiredException()))),
            true},
        {"other", std::make_exception_ptr(Core::Error(QStringLiteral("Other."))), false},
        {"none", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MainViewModel::needsSignIn(c.failure), c.hint);
    }
}

TEST_F(MainViewModelTest, StateTextsFollowTheTab)
{
    struct Case {
        std::optional<Shell::ShellKind> kind;
        QString open;
    };
    const QList<Case> cases {
        {std::nullopt, QStringLiteral("Open: this machine")},
        {Shell::ShellKind::Bash, QStringLiteral("Open: Cloud Shell, Bash")},
        {Shell::ShellKind::PowerShell, QStringLiteral("Open: Cloud Shell, PowerShell")},
    };
    for (const Case &c : cases) {
        ShellTabViewModel *tab = showOpen(QStringLiteral("T"), c.kind);
        EXPECT_EQ(tab->stateText(), c.open);
    }
    connections.at(0)->done.trySetResult();
    connections.at(1)->done.trySetException(std::make_exception_ptr(Core::Error(QStringLiteral("Lost."))));
    ASSERT_TRUE(pumpUntil([&] { return model->tabs()->at(0)->hasEnded() && model->tabs()->at(1)->hasEnded(); }));
    EXPECT_EQ(model->tabs()->at(0)->stateText(), QStringLiteral("Closed"));
    EXPECT_EQ(model->tabs()->at(1)->stateText(), QStringLiteral("Closed with an error"));
    EXPECT_FALSE(model->tabs()->at(0)->isOpen());
}

TEST_F(MainViewModelTest, ALocalShellRunsEndsAndClosesOnTheNextKey)
{
    qputenv("SHELL", "/bin/sh");
    const QString title = MainViewModel::localTitle();
    const QString file = Shell::LocalShellConnection::defaultShell().file;
    EXPECT_EQ(title, QStringLiteral("Terminal (") + QFileInfo(file).completeBaseName() + QStringLiteral(")"));
    EXPECT_FALSE(title.contains(QLatin1Char('/')));

    run(model->openLocalCommand()->executeAsync());
    ASSERT_EQ(titles(), QStringList({title}));
    ShellTabViewModel *tab = model->selectedTab();
    ASSERT_TRUE(pumpUntil([&] { return tab->isOpen(); }));
    EXPECT_EQ(tab->stateText(), QStringLiteral("Open: this machine"));
    tab->tab()->input(QStringLiteral("exit\r"));
    ASSERT_TRUE(pumpUntil([&] { return tab->hasEnded(); }));
    EXPECT_EQ(tab->stateText(), QStringLiteral("Closed"));
    tab->tab()->input(QStringLiteral("x"));
    EXPECT_TRUE(pumpUntil([&] { return !model->hasTabs(); }));
    EXPECT_TRUE(dialogs->questions.isEmpty());
}

TEST_F(MainViewModelTest, AFailedAccountRefreshAtStartUpIsShownByTheAccount)
{
    auto failure = std::make_exception_ptr(Core::Error(QStringLiteral("The account file is unreadable.")));
    signIn->accountFailure = failure;
    run(model->startAsync());
    EXPECT_EQ(account->error(), std::optional<QString>(Desktop::ErrorText::shortText(failure)));
}

TEST_F(MainViewModelTest, EachClientUsesTheTenantSavedAtThatMoment)
{
    signIn->signedIn = true;
    Desktop::DesktopSettings changed = settings->current();
    changed.tenantId = QStringLiteral("tenant-one");
    settings->save(changed);
    run(services->getClientAsync({}));
    changed.tenantId = QStringLiteral("tenant-two");
    settings->save(changed);
    run(services->getClientAsync({}));
    EXPECT_EQ(tenants, QStringList({QStringLiteral("tenant-one"), QStringLiteral("tenant-two")}));

    signIn->signedIn = false;
    run(account->forgetCredentialAsync({}));
    EXPECT_THROW(run(services->getClientAsync({})), Core::SignInRequiredException);
}

} // namespace
