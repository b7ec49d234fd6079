#include "core/identity/AzureCliCredential.h"
#include "core/identity/AuthenticationFailedException.h"
#include "core/identity/CredentialUnavailableException.h"
#include "support/EventLoop.h"
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <signal.h>

using namespace Tarnwick::Core;
using Tarnwick::Test::processIsGone;
using Tarnwick::Test::pumpUntil;
using Tarnwick::Test::run;

namespace {

const QStringList armScope {QStringLiteral("https://management.azure.com/.default")};

// A stand-in for az: a shell script whose body the test gives; it records its arguments.
class FakeAz {
public:
    explicit FakeAz(const QByteArray &body)
    {
        m_path = m_dir.filePath(QStringLiteral("az"));
        QFile file(m_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n");
        file.write(body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    AzureCliCredential credential(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const
    {
        return AzureCliCredential({m_path, timeout});
    }
    QStringList arguments() const { return lines(QStringLiteral("args")); }
    QStringList lines(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST(AzureCliCredentialTest, PassesTheResourceAsAnArgumentListAndReadsTheToken)
{
    FakeAz az("echo '{\"accessToken\": \"tok-1\", \"expiresOn\": \"2024-05-01 14:05:33.123456\", "
              "\"expires_on\": 1714572333, \"tokenType\": \"Bearer\"}'\n");
    auto credential = az.credential();
    const AccessToken token = run(credential.getTokenAsync({armScope, std::nullopt}, {}));
    EXPECT_EQ(token.token, QStringLiteral("tok-1"));
    EXPECT_EQ(token.expiresOn, QDateTime::fromSecsSinceEpoch(1714572333, Qt::UTC));
    EXPECT_EQ(az.arguments(),
        (QStringList {
            "account", "get-access-token", "--output", "json", "--resource", "https://management.azure.com"}));

    // A tenant is passed on; a blank one is not.
    run(credential.getTokenAsync({armScope, QStringLiteral("contoso.onmicrosoft.com")}, {}));
    EXPECT_EQ(az.arguments().mid(6), (QStringList {"--tenant", "contoso.onmicrosoft.com"}));
    run(credential.getTokenAsync({armScope, QStringLiteral("  ")}, {}));
    EXPECT_EQ(az.arguments().size(), 6);
}

TEST(AzureCliCredentialTest, ArgumentsNeverCarryAnOptionOrMetacharacterOfTheCaller)
{
    // One value per argument: text with blanks or quotes cannot split into more.
    EXPECT_THROW(AzureCliCredential::arguments({"a/.default", "b/.default"}, {}), std::invalid_argument);
    EXPECT_THROW(AzureCliCredential::arguments({"--debug"}, {}), std::invalid_argument);
    EXPECT_THROW(AzureCliCredential::arguments(armScope, QStringLiteral("--query x")), std::invalid_argument);
    EXPECT_THROW(AzureCliCredential::arguments(armScope, QStringLiteral("t; rm -rf ~")), std::invalid_argument);
    EXPECT_EQ(AzureCliCredential::arguments({"https://graph.microsoft.com"}, {}).last(),
        QStringLiteral("https://graph.microsoft.com"));
}

TEST(AzureCliCredentialTest, ReadsBothExpiryForms)
{
    // The older form is local time with microseconds.
    const AccessToken local
        = AzureCliCredential::parseOutput(R"({"accessToken": "a", "expiresOn": "2024-05-01 14:05:33.123456"})");
    EXPECT_EQ(local.expiresOn, QDateTime(QDate(2024, 5, 1), QTime(14, 5, 33, 123), Qt::LocalTime));
    const AccessToken noFraction
        = AzureCliCredential::parseOutput(R"({"accessToken": "a", "expiresOn": "2024-05-01 14:05:33"})");
    EXPECT_EQ(noFraction.expiresOn, QDateTime(QDate(2024, 5, 1), QTime(14, 5, 33), Qt::LocalTime));
    const AccessToken epochText
        = AzureCliCredential::parseOutput(R"({"accessToken": "a", "expires_on": "1714572333"})");
    EXPECT_EQ(epochText.expiresOn, QDateTime::fromSecsSinceEpoch(1714572333, Qt::UTC));

    for (const char *bad : {"not json", "[]", R"({"expiresOn": "2024-05-01 14:05:33"})",
             R"({"accessToken": "a", "expiresOn": "tomorrow"})", R"({"accessToken": "a"})"}) {
        EXPECT_THROW(AzureCliCredential::parseOutput(bad), AuthenticationFailedException) << bad;
    }
}

TEST(AzureCliCredentialTest, MapsFailuresOfAz)
{
    {
        FakeAz az("echo \"ERROR: Please run 'az login' to setup account.\" >&2\nexit 1\n");
        auto credential = az.credential();
        EXPECT_THROW(run(credential.getTokenAsync({armScope, std::nullopt}, {})), CredentialUnavailableException);
    }
    {
        FakeAz az("echo 'ERROR: AADSTS50076: MFA required.' >&2\nexit 1\n");
        auto credential = az.credential();
        try {
            run(credential.getTokenAsync({armScope, std::nullopt}, {}));
            FAIL() << "no failure";
        } catch (const AuthenticationFailedException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("The az login could not get a token: AADSTS50076: MFA required."));
        }
    }
    {
        FakeAz az("echo 'not json'\n");
        auto credential = az.credential();
        EXPECT_THROW(run(credential.getTokenAsync({armScope, std::nullopt}, {})), AuthenticationFailedException);
    }
    AzureCliCredential missing({QStringLiteral("/nonexistent/az"), std::chrono::seconds(60)});
    EXPECT_THROW(run(missing.getTokenAsync({armScope, std::nullopt}, {})), CredentialUnavailableException);
}

TEST(AzureCliCredentialTest, TimeOutKillsAzAndItsChildren)
{
    FakeAz az("sleep 600 &\necho $! > \"$(dirname \"$0\")/child\"\necho $$ > \"$(dirname \"$0\")/self\"\nwait\n");
    auto credential = az.credential(std::chrono::milliseconds(300));
    EXPECT_THROW(run(credential.getTokenAsync({armScope, std::nullopt}, {})), AuthenticationFailedException);
    ASSERT_EQ(az.lines(QStringLiteral("child")).size(), 1);
    const pid_t child = az.lines(QStringLiteral("child")).front().toInt();
    const pid_t self = az.lines(QStringLiteral("self")).front().toInt();
    EXPECT_TRUE(pumpUntil([&] { return processIsGone(child) && processIsGone(self); }));
}

TEST(AzureCliCredentialTest, StopKillsAzAndItsChildren)
{
    FakeAz az("sleep 600 &\necho $! > \"$(dirname \"$0\")/child\"\nwait\n");
    auto credential = az.credential();
    std::stop_source stop;
    auto task = credential.getTokenAsync({armScope, std::nullopt}, stop.get_token());
    ASSERT_TRUE(pumpUntil([&] { return az.lines(QStringLiteral("child")).size() == 1; }));
    stop.request_stop();
    EXPECT_THROW(run(std::move(task)), OperationCanceled);
    const pid_t child = az.lines(QStringLiteral("child")).front().toInt();
    EXPECT_TRUE(pumpUntil([&] { return processIsGone(child); }));
}
