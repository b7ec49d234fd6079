#include "core/identity/SignInService.h"
#include "SignInFakes.h"
#include "core/identity/AuthenticationFailedException.h"
#include "core/identity/AzureCliCredential.h"
#include "core/identity/DiagnosticCredential.h"
#include "core/diagnostics/DiagnosticLog.h"
#include "core/identity/ISecretStore.h"
#include "core/identity/SecureStoreUnavailableException.h"
#include "core/identity/SignInRequiredException.h"
#include "core/identity/TokenCachePersistenceException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace Tarnwick::Core;
using namespace Tarnwick::Test;
using Tarnwick::Core::Diagnostics::DiagnosticCredential;
using Tarnwick::Core::Diagnostics::DiagnosticLog;

namespace {

class SignInServiceTest : public SignInFixture {
protected:
    SignInService service(bool interactive = false)
    {
        SignInService::Options o;
        o.browser = options(cache);
        return SignInService(recordFile, interactive, o);
    }

    void writeRecordFile(const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(recordFile).absolutePath());
        QFile file(recordFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QByteArray recordFileContent() const
    {
        QFile file(recordFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList filesBeside() const { return QFileInfo(recordFile).dir().entryList(QDir::Files); }

    QString log() const
    {
        QFile file(*DiagnosticLog::currentFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir folder;
    QString recordFile = folder.filePath(QStringLiteral("data/account.json"));
    std::shared_ptr<TokenCache> cache = newCache();
};

// Logs to a throw-away folder for one test.
struct LogOn {
    QTemporaryDir folder;
    LogOn() { DiagnosticLog::turnOn(folder.path()); }
    ~LogOn() { DiagnosticLog::turnOff(); }
};

} // namespace

TEST_F(SignInServiceTest, AzLoginNeitherReadsNorTouchesTheRecordFile)
{
    auto s = service();
    const auto credential = run(s.getCredentialAsync(true, {}));
    auto diagnostic = std::dynamic_pointer_cast<DiagnosticCredential>(credential);
    ASSERT_TRUE(diagnostic);
    EXPECT_EQ(diagnostic->label(), QStringLiteral("az login"));
    EXPECT_TRUE(std::dynamic_pointer_cast<AzureCliCredential>(diagnostic->inner()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(recordFile).absolutePath()));
}

TEST_F(SignInServiceTest, WithoutARememberedSignInASignInIsRequired)
{
    LogOn logOn;
    auto s = service();
    EXPECT_THROW(run(s.getCredentialAsync(false, {})), SignInRequiredException);
    EXPECT_TRUE(log().contains(QLatin1String("No remembered browser sign-in, so sign in is needed.")));
    EXPECT_FALSE(run(s.getAccountAsync({})));

    // A damaged file, or one naming another authority, is no record either.
    for (const QByteArray &content : {QByteArray("{not json"),
             QByteArray(R"({"username":"a@b.c","authority":"attacker.example","homeAccountId":"o.t",)"
                        R"("tenantId":"t","clientId":"04b07795-8ddb-461a-bbee-02f9e1bf7b46","version":"1.0"})")}) {
        writeRecordFile(content);
        EXPECT_FALSE(run(s.getAccountAsync({}))) << content.constData();
        EXPECT_THROW(run(s.getCredentialAsync(false, {})), SignInRequiredException);
        EXPECT_EQ(recordFileContent(), content);
    }
    EXPECT_EQ(browser.opened, 0);
}

// A FIFO would hold a plain open() until a writer came.
TEST_F(SignInServiceTest, ARecordThatIsNoFileFailsWithoutWaiting)
{
    QDir().mkpath(QFileInfo(recordFile).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(recordFile).constData(), 0600), 0);
    auto s = service();
    EXPECT_THROW(run(s.getAccountAsync({})), Error);
}

TEST_F(SignInServiceTest, SignInRemembersTheAccountAndItsCredentialWorksSilently)
{
    LogOn logOn;
    auto s = service();
    const SignInAccount account = run(s.signInAsync({}));
    EXPECT_EQ(account, (SignInAccount {QStringLiteral("ada@contoso.com"), QStringLiteral("home-tid")}));
    EXPECT_EQ(account.toString(), QStringLiteral("SignInAccount { UserName = ada@contoso.com, TenantId = home-tid }"));
    EXPECT_TRUE(log().contains(QLatin1String("Opening the browser to sign in.")));
    EXPECT_TRUE(log().contains(QLatin1String("Signed in, in tenant home-tid.")));

    EXPECT_EQ(recordFileContent(),
        QStringLiteral(
            R"({"username":"ada@contoso.com","authority":"127.0.0.1:%1","homeAccountId":"user-oid.home-tid",)"
            R"("tenantId":"home-tid","clientId":"04b07795-8ddb-461a-bbee-02f9e1bf7b46","version":"1.0"})")
            .arg(identity.server.port())
            .toUtf8());
    EXPECT_EQ(filesBeside(), QStringList {QStringLiteral("account.json")});
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(recordFile).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(recordFile).absolutePath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(run(s.getAccountAsync({})), account);

    // A later run: a new service, the credential gets its token without the browser.
    auto later = service();
    const auto credential = run(later.getCredentialAsync(false, {}));
    EXPECT_EQ(
        std::dynamic_pointer_cast<DiagnosticCredential>(credential)->label(), QStringLiteral("the browser sign-in"));
    EXPECT_FALSE(run(credential->getTokenAsync({armScope, std::nullopt}, {})).token.isEmpty());
    EXPECT_EQ(browser.opened, 1);

    EXPECT_TRUE(later.signOut());
    EXPECT_FALSE(later.signOut());
    EXPECT_FALSE(run(later.getAccountAsync({})));
}

TEST_F(SignInServiceTest, ASignInRemovesTheTemporariesAnInterruptedSaveLeft)
{
    const QString hex = QStringLiteral("0123456789abcdef0123456789abcdef");
    writeRecordFile("{}");
    const QString own = recordFile + "." + hex + ".tmp";
    const QString others = QFileInfo(recordFile).dir().filePath("desktop.json." + hex + ".tmp");
    for (const auto &path : {own, others}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"username\":");
    }
    auto s = service();
    run(s.signInAsync({}));
    EXPECT_EQ(filesBeside(), (QStringList {"account.json", "desktop.json." + hex + ".tmp"}));
}

TEST_F(SignInServiceTest, ReadsARecordFileWrittenBefore)
{
    writeRecordFile(R"({
  "username": "grace@fabrikam.com",
  "authority": "127.0.0.1:)"
        + QByteArray::number(identity.server.port()) + R"(",
  "homeAccountId": "oid.tid",
  "tenantId": null,
  "clientId": "04b07795-8ddb-461a-bbee-02f9e1bf7b46",
  "version": "1.0"
})");
    auto s = service();
    const auto account = run(s.getAccountAsync({}));
    ASSERT_TRUE(account);
    EXPECT_EQ(*account, (SignInAccount {QStringLiteral("grace@fabrikam.com"), std::nullopt}));
    EXPECT_EQ(account->toString(), QStringLiteral("SignInAccount { UserName = grace@fabrikam.com, TenantId =  }"));
}

TEST_F(SignInServiceTest, AFailedSignInKeepsTheOldRecord)
{
    const QByteArray old = R"({"username":"old@contoso.com","authority":"127.0.0.1:)"
        + QByteArray::number(identity.server.port())
        + R"(","homeAccountId":"o.t","tenantId":"t","clientId":"04b07795-8ddb-461a-bbee-02f9e1bf7b46","version":"1.0"})";
    writeRecordFile(old);
    identity.refuse = true;
    auto s = service();
    EXPECT_THROW(run(s.signInAsync({})), AuthenticationFailedException);
    EXPECT_EQ(recordFileContent(), old);
    EXPECT_EQ(filesBeside(), QStringList {QStringLiteral("account.json")});
}

TEST_F(SignInServiceTest, AnUnreachableSecureStoreFailsTheSignInAndWritesNoRecord)
{
    storeBroken = true;
    auto s = service();
    try {
        run(s.signInAsync({}));
        FAIL() << "no failure";
    } catch (const Identity::SecureStoreUnavailableException &e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("Tarnwick keeps your sign-in in the system's secure store")));
        EXPECT_EQ(exceptionTypeName(e.inner()), AuthenticationFailedException(QString()).typeName());
        EXPECT_TRUE(SignInService::isSecureStoreFailure(e.inner()));
    }
    EXPECT_FALSE(QFile::exists(recordFile));
    EXPECT_TRUE(stored.isEmpty());
}

TEST_F(SignInServiceTest, TheProgramsCacheKeepsItsEntryInTheSecretStore)
{
    // A store that cannot be reached, as the OS secret store reports it.
    struct Unreachable : Identity::ISecretStore {
        std::optional<QString> get(const QString &) override { return std::nullopt; }
        void set(const QString &, const QString &) override
        {
            throw Identity::SecureStoreUnavailableException(std::make_exception_ptr(Error(QStringLiteral("locked"))));
        }
        bool remove(const QString &) override { return false; }
    };
    auto unreachable = TokenCache::overSecretStore(QStringLiteral("tarnwick"), std::make_shared<Unreachable>());
    EXPECT_TRUE(unreachable->refreshToken("a", "c", "h").isNull());
    try {
        unreachable->saveRefreshToken("a", "c", "h", "rt");
        FAIL() << "no failure";
    } catch (const TokenCachePersistenceException &e) {
        EXPECT_EQ(
            exceptionTypeName(e.inner()), QStringLiteral("Tarnwick.Core.Identity.SecureStoreUnavailableException"));
    }
    EXPECT_EQ(TokenCache::entryName(QStringLiteral("tarnwick")), QStringLiteral("token-cache:tarnwick"));
}
