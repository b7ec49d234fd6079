#include "support/FakeCredential.h"
#include <desktop-ui/account/AccountViewModel.h>
#include <desktop-ui/settings/SettingsStore.h>

#include <core/async/Completion.h>
#include <core/Error.h>
#include <core/identity/ProfilePhotoService.h>
#include <support/EventLoop.h>
#include <support/FakeHttpServer.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using Core::Completion;
using Core::SignInAccount;
using Tarnwick::Test::pumpUntil;

namespace {

// The sign-in service, answering when the test says so.
struct FakeSignIn : Core::ISignInService {
    int credentialCalls = 0;
    std::optional<bool> lastUseAzureCli;
    Completion<std::shared_ptr<Core::TokenCredential>> credential;
    Completion<SignInAccount> signIn;
    std::optional<SignInAccount> remembered;
    int signOutCalls = 0;

    QCoro::Task<std::shared_ptr<Core::TokenCredential>> getCredentialAsync(
        bool useAzureCli, std::stop_token stop) override
    {
        ++credentialCalls;
        lastUseAzureCli = useAzureCli;
        co_return co_await credential;
    }
    QCoro::Task<SignInAccount> signInAsync(std::stop_token stop) override
    {
        std::stop_callback onStop(stop, [this] { signIn.trySetCanceled(); });
        co_return co_await signIn;
    }
    QCoro::Task<std::optional<SignInAccount>> getAccountAsync(std::stop_token) override { co_return remembered; }
    bool signOut() override
    {
        ++signOutCalls;
        return false;
    }
};

// The photo service, answering each request when the test says so.
struct FakePhotos : Core::IProfilePhotoService {
    std::vector<Completion<std::optional<QByteArray>>> pending;
    std::vector<std::optional<QString>> tenants;
    int answered = 0; // the caller resumes right after each of these
    QCoro::Task<std::optional<QByteArray>> getMyPhotoAsync(
        std::shared_ptr<Core::TokenCredential>, std::optional<QString> tenantId, std::stop_token) override
    {
        tenants.push_back(tenantId);
        pending.emplace_back();
        auto answer = pending.back();
        auto bytes = co_await answer;
        ++answered;
        co_return bytes;
    }
};

// Asks for the credential into *out; *cancelled is set when the wait was cancelled.
QCoro::Task<void> askCredential(AccountViewModel *model, std::shared_ptr<Core::TokenCredential> *out,
    std::stop_token stop = {}, bool *cancelled = nullptr)
{
    try {
        *out = co_await model->getCredentialAsync(stop);
    } catch (const Core::OperationCanceled &) {
        if (cancelled)
            *cancelled = true;
    }
}

class AccountViewModelTest : public ::testing::Test {
protected:
    // Lets every started sign-in and photo load run to its end, so no coroutine is left behind.
    void TearDown() override
    {
        signIn->credential.trySetResult(credential);
        signIn->signIn.trySetCanceled();
        pumpUntil([&] {
            for (auto &answer : photos->pending)
                answer.trySetResult(std::nullopt);
            return photos->answered == int(photos->pending.size()) && !model.isBusy();
        });
        QCoreApplication::processEvents();
    }

    void setSettings(std::optional<QString> tenant, bool useAzureCli = false)
    {
        DesktopSettings s;
        s.tenantId = std::move(tenant);
        s.useAzureCli = useAzureCli;
        store.save(s);
    }

    QTemporaryDir dir;
    SettingsStore store {dir.filePath(QStringLiteral("desktop.json"))};
    std::shared_ptr<FakeSignIn> signIn = std::make_shared<FakeSignIn>();
    std::shared_ptr<FakePhotos> photos = std::make_shared<FakePhotos>();
    AccountViewModel model {signIn, &store, photos};
    std::shared_ptr<Core::TokenCredential> credential
        = std::make_shared<Tarnwick::Test::FakeCredential>(QStringLiteral("token"));
};

} // namespace

TEST_F(AccountViewModelTest, StartsSignedOut)
{
    EXPECT_FALSE(model.isSignedIn());
    EXPECT_EQ(model.accountText(), QStringLiteral("Not signed in"));
    EXPECT_FALSE(model.initials() || model.photo() || model.userName() || model.tenantText() || model.error());
}

TEST_F(AccountViewModelTest, ConcurrentCredentialRequestsSignInOnce)
{
    std::shared_ptr<Core::TokenCredential> first, second;
    auto a = askCredential(&model, &first);
    auto b = askCredential(&model, &second);
    ASSERT_TRUE(pumpUntil([&] { return signIn->credentialCalls == 1; }));
    signIn->credential.trySetResult(credential);
    ASSERT_TRUE(pumpUntil([&] { return first && second; }));
    EXPECT_EQ(signIn->credentialCalls, 1);
    EXPECT_EQ(first, credential);
    EXPECT_EQ(second, credential);
    EXPECT_EQ(signIn->lastUseAzureCli, false);
}

TEST_F(AccountViewModelTest, CancelledWaitTakesNothing)
{
    std::shared_ptr<Core::TokenCredential> first;
    auto a = askCredential(&model, &first);
    std::stop_source stop;
    bool cancelled = false;
    std::shared_ptr<Core::TokenCredential> second;
    auto b = askCredential(&model, &second, stop.get_token(), &cancelled);
    stop.request_stop();
    ASSERT_TRUE(pumpUntil([&] { return cancelled; }));
    EXPECT_FALSE(second);
    EXPECT_EQ(signIn->credentialCalls, 1); // still the first request's call, not a second
    signIn->credential.trySetResult(credential);
    ASSERT_TRUE(pumpUntil([&] { return first != nullptr; }));
    // The slot is free again: a later request gets the cached credential at once.
    EXPECT_EQ(Tarnwick::Test::run(model.getCredentialAsync()), credential);
    EXPECT_EQ(signIn->credentialCalls, 1);
}

TEST_F(AccountViewModelTest, FailedCredentialIsNotCachedAndReleasesTheLock)
{
    signIn->credential.trySetException(std::make_exception_ptr(Core::Error(QStringLiteral("Sign in first."))));
    EXPECT_THROW(Tarnwick::Test::run(model.getCredentialAsync()), Core::Error);
    signIn->credential = {};
    signIn->credential.trySetResult(credential);
    EXPECT_EQ(Tarnwick::Test::run(model.getCredentialAsync()), credential);
    EXPECT_EQ(signIn->credentialCalls, 2);
}

TEST_F(AccountViewModelTest, RefreshShowsTheRememberedAccountAndItsPhoto)
{
    signIn->remembered = SignInAccount {QStringLiteral("ada.lovelace@example.com"), QStringLiteral("home-tenant")};
    signIn->credential.trySetResult(credential);
    QStringList order;
    QObject::connect(&model, &ViewModelBase::propertyChanging, [&](const QString &n) { order << "-" + n; });
    QObject::connect(&model, &ViewModelBase::propertyChanged, [&](const QString &n) { order << "+" + n; });
    Tarnwick::Test::run(model.refreshAsync());
    EXPECT_TRUE(model.isSignedIn());
    EXPECT_EQ(model.accountText(), QStringLiteral("Signed in as ada.lovelace@example.com"));
    EXPECT_EQ(model.initials(), QStringLiteral("AL"));
    EXPECT_EQ(model.userName(), QStringLiteral("ada.lovelace@example.com"));
    EXPECT_EQ(model.tenantText(), QStringLiteral("Tenant home-tenant"));
    ASSERT_TRUE(pumpUntil([&] { return photos->pending.size() == 1; }));
    EXPECT_EQ(photos->tenants.front(), QStringLiteral("home-tenant"));
    order.clear();
    photos->pending.front().trySetResult(QByteArray("png"));
    ASSERT_TRUE(pumpUntil([&] { return model.hasPhoto(); }));
    EXPECT_EQ(model.photo(), QByteArray("png"));
    EXPECT_EQ(order, QStringList({"-Photo", "-HasPhoto", "+Photo", "+HasPhoto"}));
}

TEST_F(AccountViewModelTest, SettingsTenantWinsAndNoTenantGivesNoText)
{
    signIn->credential.trySetResult(credential);
    signIn->remembered = SignInAccount {QStringLiteral("ada"), std::nullopt};
    Tarnwick::Test::run(model.refreshAsync());
    EXPECT_FALSE(model.tenantText());
    setSettings(QStringLiteral("chosen"));
    signIn->remembered = SignInAccount {QStringLiteral("ada"), QStringLiteral("home")};
    Tarnwick::Test::run(model.refreshAsync());
    EXPECT_EQ(model.tenantText(), QStringLiteral("Tenant chosen"));
}

TEST_F(AccountViewModelTest, SigningOutDuringAPhotoLoadLeavesNoPhoto)
{
    signIn->remembered = SignInAccount {QStringLiteral("ada"), std::nullopt};
    signIn->credential.trySetResult(credential);
    Tarnwick::Test::run(model.refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return photos->pending.size() == 1; }));
    Tarnwick::Test::run(model.signOutAsync());
    EXPECT_FALSE(model.isSignedIn());
    EXPECT_EQ(model.accountText(), QStringLiteral("Not signed in"));
    EXPECT_EQ(signIn->signOutCalls, 1);
    photos->pending.front().trySetResult(QByteArray("late"));
    ASSERT_TRUE(pumpUntil([&] { return photos->answered == 1; }));
    EXPECT_FALSE(model.hasPhoto());
}

TEST_F(AccountViewModelTest, AnOlderSignInsPhotoIsDropped)
{
    signIn->remembered = SignInAccount {QStringLiteral("ada"), std::nullopt};
    signIn->credential.trySetResult(credential);
    Tarnwick::Test::run(model.refreshAsync());
    Tarnwick::Test::run(model.refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return photos->pending.size() == 2; }));
    photos->pending[0].trySetResult(QByteArray("old"));
    photos->pending[1].trySetResult(QByteArray("new"));
    ASSERT_TRUE(pumpUntil([&] { return photos->answered == 2; }));
    EXPECT_EQ(model.photo(), QByteArray("new"));
}

TEST_F(AccountViewModelTest, AzLoginOnlySetsTheCommandsMessages)
{
    setSettings(std::nullopt, true);
    QSignalSpy busy(&model, &AccountViewModel::isBusyChanged);
    Tarnwick::Test::run(model.signInCommand()->executeAsync());
    EXPECT_EQ(model.error(),
        QStringLiteral("Tarnwick is set to use az login. Run az login in a terminal to change "
                       "who is signed in."));
    Tarnwick::Test::run(model.signOutCommand()->executeAsync());
    EXPECT_EQ(
        model.error(), QStringLiteral("Tarnwick is set to use az login. Run az logout in a terminal to sign out."));
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(signIn->signOutCalls, 0);

    signIn->credential.trySetResult(credential);
    Tarnwick::Test::run(model.refreshAsync());
    EXPECT_EQ(model.accountText(), QStringLiteral("Signed in through az login"));
    EXPECT_TRUE(model.isSignedIn());
    EXPECT_FALSE(model.initials() || model.userName() || model.tenantText() || model.error());
    ASSERT_TRUE(pumpUntil([&] { return signIn->credentialCalls == 1; }));
    EXPECT_EQ(signIn->lastUseAzureCli, true);
}

TEST_F(AccountViewModelTest, BrowserSignInHoldsTheLockAndRefusesASecondRun)
{
    AsyncCommand *command = model.signInCommand();
    EXPECT_FALSE(model.signInCancelCommand()->canExecute());
    command->execute();
    EXPECT_TRUE(model.isBusy());
    EXPECT_FALSE(command->canExecute());
    EXPECT_TRUE(model.signInCancelCommand()->canExecute());
    command->execute(); // refused while the first runs

    std::shared_ptr<Core::TokenCredential> waited;
    auto asking = askCredential(&model, &waited);
    QCoreApplication::processEvents();
    EXPECT_EQ(signIn->credentialCalls, 0); // waits for the sign-in

    signIn->signIn.trySetResult(SignInAccount {QStringLiteral("grace_hopper"), QStringLiteral("t")});
    signIn->credential.trySetResult(credential);
    ASSERT_TRUE(pumpUntil([&] { return waited != nullptr && !model.isBusy(); }));
    EXPECT_TRUE(command->canExecute());
    EXPECT_EQ(model.accountText(), QStringLiteral("Signed in as grace_hopper"));
    EXPECT_EQ(model.initials(), QStringLiteral("GH"));
    EXPECT_EQ(signIn->credentialCalls, 1);
}

TEST_F(AccountViewModelTest, CancelledSignInClearsTheErrorAndKeepsTheState)
{
    model.setError(QStringLiteral("old"));
    model.signInCommand()->execute();
    model.signInCancelCommand()->execute();
    ASSERT_TRUE(pumpUntil([&] { return !model.isBusy(); }));
    EXPECT_FALSE(model.error());
    EXPECT_FALSE(model.isSignedIn());
    EXPECT_EQ(model.accountText(), QStringLiteral("Not signed in"));
}

TEST_F(AccountViewModelTest, FailedSignInShowsTheShortText)
{
    signIn->signIn.trySetException(std::make_exception_ptr(Core::Error(QStringLiteral("The browser closed."))));
    Tarnwick::Test::run(model.signInAsync());
    EXPECT_EQ(model.error(), QStringLiteral("Sign in failed: The browser closed."));
    EXPECT_FALSE(model.isBusy());
}

// The real photo service against a fake Graph on 127.0.0.1.
TEST_F(AccountViewModelTest, SigningOutWhileGraphIsAnsweringLeavesNoPhoto)
{
    Tarnwick::Test::FakeHttpServer graph;
    auto client = std::make_shared<Core::HttpClient>(
        std::chrono::seconds(20), QList<QSslCertificate> {Tarnwick::Test::TestCa::shared().caCertificate()});
    AccountViewModel account(signIn, &store, std::make_shared<Core::ProfilePhotoService>(client, graph.url()));
    signIn->remembered = SignInAccount {QStringLiteral("ada"), std::nullopt};
    signIn->credential.trySetResult(credential);
    QList<QByteArray> shown;
    QObject::connect(&account, &AccountViewModel::photoChanged, [&] {
        if (account.photo())
            shown << *account.photo();
    });

    Tarnwick::Test::run(account.refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return graph.pendingCount() == 1; }));
    auto first = graph.takePending();
    EXPECT_EQ(first->request().header("Authorization"), QByteArray("Bearer token"));
    Tarnwick::Test::run(account.signOutAsync());
    first->respond(Tarnwick::Test::FakeResponse(200, "late photo"));
    ASSERT_TRUE(pumpUntil([&] { return !first->isOpen(); }));

    // A new sign-in's photo does arrive.
    Tarnwick::Test::run(account.refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return graph.pendingCount() == 1; }));
    graph.takePending()->respond(Tarnwick::Test::FakeResponse(200, "photo"));
    ASSERT_TRUE(pumpUntil([&] { return account.hasPhoto(); }));
    EXPECT_EQ(shown, QList<QByteArray> {"photo"}); // the late one never showed
    EXPECT_EQ(graph.requests().size(), 2);
}

TEST(InitialsOfTest, FollowsTheNameRules)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        {QStringLiteral("ada.lovelace@example.com"), QStringLiteral("AL")},
        {QStringLiteral("ada"), QStringLiteral("A")},
        {QStringLiteral("@ada"), std::nullopt},
        {QStringLiteral("@ada bob"), QStringLiteral("B")},
        {QStringLiteral("   "), std::nullopt},
        {std::nullopt, std::nullopt},
        {QStringLiteral("ada byron king"), QStringLiteral("AB")},
        {QStringLiteral("--ada__ ..byron"), QStringLiteral("AB")},
        {QStringLiteral("\u00e9mile zola"), QStringLiteral("\u00c9Z")},
        {QStringLiteral("!?,"), std::nullopt},
        {QStringLiteral("7zip user"), QStringLiteral("7U")},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(AccountViewModel::initialsOf(name), expected)
            << name.value_or(QStringLiteral("<null>")).toStdString();
}
