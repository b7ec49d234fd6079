#include "core/identity/OsSecretStore.h"
#include "core/identity/SecureStoreUnavailableException.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace Tarnwick::Core;
using namespace Tarnwick::Core::Identity;

namespace {

const QStringList itemAttributes {
    QStringLiteral("Product"), QStringLiteral("Tarnwick"), QStringLiteral("Kind"), QStringLiteral("Saved secrets")};

// Runs secret-tool against the same Secret Service, as an outside reader of the item.
QByteArray secretTool(const QStringList &arguments, const QByteArray &input = {}, int *exitCode = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// The stored item's data, or nothing when there is no item.
std::optional<QByteArray> storedItem()
{
    int code = 0;
    const QByteArray out = secretTool(QStringList {QStringLiteral("lookup")} + itemAttributes, {}, &code);
    if (code != 0)
        return std::nullopt;
    return out;
}

void clearItem()
{
    secretTool(QStringList {QStringLiteral("clear")} + itemAttributes);
}

class OsSecretStoreKeyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "needs a D-Bus session with an unlocked keyring (scripts/test.sh gives one)";
        clearItem();
    }
    void TearDown() override { clearItem(); }
};

} // namespace

// One test only touches the item, so that parallel test runs do not race on it.
TEST_F(OsSecretStoreKeyring, SetsGetsAndRemovesInOneItem)
{
    OsSecretStore store;
    EXPECT_EQ(store.get("assistant-key:anthropic"), std::nullopt);
    EXPECT_EQ(storedItem(), std::nullopt) << "a read made the item";

    store.set("assistant-key:anthropic", "sk-ant-1");
    store.set("assistant-key:openai", "sk-2");
    store.set("assistant-key:anthropic", "sk-ant-3");
    EXPECT_EQ(store.get("assistant-key:anthropic"), "sk-ant-3");
    EXPECT_EQ(store.get("assistant-key:openai"), "sk-2");
    EXPECT_EQ(store.get("Assistant-Key:OpenAI"), std::nullopt);
    EXPECT_EQ(OsSecretStore().get("assistant-key:openai"), "sk-2") << "another store sees the same item";

    EXPECT_EQ(storedItem(), R"({"assistant-key:anthropic":"sk-ant-3","assistant-key:openai":"sk-2"})");
    const QByteArray found
        = secretTool(QStringList {QStringLiteral("search"), QStringLiteral("--all")} + itemAttributes);
    EXPECT_TRUE(found.contains("label = Tarnwick saved secrets")) << found.toStdString();
    EXPECT_TRUE(found.contains("schema = com.tarnwick.secrets")) << found.toStdString();

    EXPECT_TRUE(store.remove("assistant-key:openai"));
    EXPECT_FALSE(store.remove("assistant-key:openai"));
    EXPECT_EQ(storedItem(), R"({"assistant-key:anthropic":"sk-ant-3"})");
    EXPECT_TRUE(store.remove("assistant-key:anthropic"));
    EXPECT_EQ(storedItem(), std::nullopt) << "the last removal left the item behind";
    EXPECT_FALSE(store.remove("assistant-key:anthropic"));

    // Data that is not the JSON map reads as a failure, and nothing repairs it.
    secretTool(QStringList {QStringLiteral("store"), QStringLiteral("--label=Tarnwick saved secrets")} + itemAttributes
            + QStringList {QStringLiteral("xdg:schema"), QStringLiteral("com.tarnwick.secrets")},
        "not json");
    ASSERT_EQ(storedItem(), "not json");
    EXPECT_EQ(store.get("a"), std::nullopt);
    EXPECT_FALSE(store.remove("a"));
    try {
        store.set("a", "b");
        FAIL() << "set over damaged data worked";
    } catch (const SecureStoreUnavailableException &e) {
        EXPECT_TRUE(e.inner());
    }
    EXPECT_EQ(storedItem(), "not json") << "nothing repairs it";
}

TEST(OsSecretStore, WithoutASessionBusReadsNothingAndRefusesToStore)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process of its own, so that no session bus has been opened yet.
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarnwick-test-bus");
            OsSecretStore store;
            bool ok = !store.get("a").has_value() && !store.remove("a");
            try {
                store.set("a", "b");
                ok = false;
            } catch (const SecureStoreUnavailableException &e) {
                std::fprintf(stderr, "%s\n%s\n", e.what(), qPrintable(exceptionMessage(e.inner())));
                ok = ok && e.inner() != nullptr;
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "Tarnwick keeps your sign-in in the system's secure store, and it cannot be reached\\. On Linux, install "
        "and unlock a keyring such as gnome-keyring \\(libsecret\\), or use your az login instead: turn on Use az "
        "login in Settings\\.\nThe Secret Service could not open the saved secrets: ");
}
