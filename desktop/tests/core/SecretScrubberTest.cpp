#include "core/diagnostics/SecretScrubber.h"
#include "core/config/Configuration.h"
#include "core/config/TarnwickLinks.h"
#include "core/storage/TarnwickPaths.h"

#include <QDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Tarnwick::Core;

namespace {

struct Case {
    const char *input;
    const char *expected;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.input;
}

class Scrubbed : public testing::TestWithParam<Case> { };

TEST_P(Scrubbed, MasksExactlyTheSecret)
{
    EXPECT_EQ(SecretScrubber::scrub(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, Scrubbed,
    testing::Values(Case {"nothing to see here: 42 files, user=ann", "nothing to see here: 42 files, user=ann"},
        Case {"Authorization: Bearer abc.def-ghi", "Authorization: ***"},
        Case {"authorization=Basic dXNlcjpwdw==, next", "authorization=***, next"},
        Case {"authorization=s3cr3t, next", "authorization=***, next"},
        Case {"sent bearer AbC123-._~+/xyz== to host", "sent Bearer *** to host"},
        Case {"jwt eyJhbGciOi.eyJzdWIiOi.c2lnbmF0dXJl end", "jwt *** end"},
        Case {"short eyJabcd.eyJzdWIiOi.sig stays", "short eyJabcd.eyJzdWIiOi.sig stays"},
        Case {"upper EYJhbGciOi.eyJzdWIiOi.sig stays", "upper EYJhbGciOi.eyJzdWIiOi.sig stays"},
        Case {"https://ann:pa55@example.com/x", "https://ann:***@example.com/x"},
        Case {"https://example.com:8080/path@x", "https://example.com:8080/path@x"},
        Case {R"({"Password" : "a\"b", "n": 1})", R"({"Password":"***", "n": 1})"},
        Case {R"({"PASSWORD": 12})", R"({"PASSWORD": 12})"},
        Case {R"({"value": "row", "name": "x"})", R"({"value":"***", "name": "x"})"},
        Case {"Server=db;Password=p@ss;User Id=sa", "Server=db;Password=***;User Id=sa"},
        Case {
            "AccountName=a;AccountKey=abc+def/ghi==;EndpointSuffix=x", "AccountName=a;AccountKey=***;EndpointSuffix=x"},
        Case {"https://x.blob/c?sv=2020&sig=abc%2Bdef&se=1", "https://x.blob/c?sv=2020&sig=***&se=1"},
        Case {R"(run --client-secret x client secret = "a b c" done)",
            R"(run --client-secret x client secret = *** done)"},
        Case {"mypassword=hunter2", "mypassword=hunter2"},
        Case {"The duplicate key value is (42, abc).", "The duplicate key value is (...)."},
        Case {"The duplicate key value is (1). keep. The duplicate key value is (2). tail",
            "The duplicate key value is (...). tail"},
        Case {"Truncated value: 'abc'.\nline 'two'. end", "Truncated value: '...'. end"},
        Case {"Conversion failed when converting the nvarchar value 'abc' to data type int.",
            "Conversion failed when converting the nvarchar value '...' to data type int."},
        Case {"converting the varchar value 'a' to x, converting the int value 'b' to y",
            "converting the varchar value '...' to y"}));

TEST(SecretScrubber, NullAndEmptyGiveEmpty)
{
    EXPECT_TRUE(SecretScrubber::scrub(QString()).isEmpty());
    EXPECT_FALSE(SecretScrubber::scrub(QString()).isNull());
    EXPECT_TRUE(SecretScrubber::scrub(QStringLiteral("")).isEmpty());
}

TEST(SecretScrubber, LoneSurrogatesDoNotStopMasking)
{
    const QChar high(0xD83D), low(0xDE00);
    QString text = QStringLiteral("a") + high + QStringLiteral(" Password=abc ") + low + QStringLiteral(" z ") + high;
    QString expected
        = QStringLiteral("a") + high + QStringLiteral(" Password=*** ") + low + QStringLiteral(" z ") + high;
    EXPECT_EQ(SecretScrubber::scrub(text), expected);

    // A surrogate inside the secret goes with it; a valid pair elsewhere is untouched.
    text = QStringLiteral("\U0001F600 token=ab") + high + QStringLiteral("cd;");
    EXPECT_EQ(SecretScrubber::scrub(text), QStringLiteral("\U0001F600 token=***;"));
}

TEST(SecretScrubber, MasksMegabyteValues)
{
    const QString big(1 << 20, QLatin1Char('x'));
    const QString escaped = QStringLiteral("\\\"").repeated(1 << 19);
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Authorization: Bearer ") + big + QStringLiteral(" end"),
            QStringLiteral("Authorization: *** end")},
        {QStringLiteral("{\"password\": \"") + big + QStringLiteral("\"}"), QStringLiteral("{\"password\":\"***\"}")},
        {QStringLiteral("{\"token\": \"") + escaped + QStringLiteral("\"}"), QStringLiteral("{\"token\":\"***\"}")},
        {QStringLiteral("Password=\"") + big + QStringLiteral("\";x"), QStringLiteral("Password=***;x")},
        {QStringLiteral("https://u:") + big + QStringLiteral("@h"), QStringLiteral("https://u:***@h")},
        {QStringLiteral("The duplicate key value is (") + big + QStringLiteral(")."),
            QStringLiteral("The duplicate key value is (...).")},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(SecretScrubber::scrub(input), expected) << qPrintable(expected);
}

TEST(SecretScrubber, MasksJsonSecretsOfAnySize)
{
    for (const qsizetype size : {5'000'000, 16'000'000}) {
        const QString input
            = QStringLiteral("{\"password\": \"") + QString(size, QLatin1Char('x')) + QStringLiteral("\", \"n\": 1}");
        EXPECT_EQ(SecretScrubber::scrub(input), QStringLiteral(R"({"password":"***", "n": 1})")) << size;
    }
    // So many escapes that the engine gives up on the value: masked from its key to the end of the text.
    const QString escapes = QStringLiteral("\\\\").repeated(6'000'000);
    EXPECT_EQ(SecretScrubber::scrub(QStringLiteral("id 7 {\"apiKey\": \"") + escapes + QStringLiteral("\"} tail")),
        QStringLiteral(R"(id 7 {"apiKey":"***")"));
}

// Texts made of many short matches or half-matches; how long they take is measured in bench/.
TEST(SecretScrubber, MasksHostileRepetitions)
{
    constexpr int Times = 1 << 15;
    // Each value opens with an escaped quote and closes at the next key's quote.
    EXPECT_EQ(SecretScrubber::scrub(QStringLiteral("\"password\":\"\\").repeated(2 * Times)),
        QStringLiteral("\"password\":\"***\":\"\\").repeated(Times));
    EXPECT_EQ(SecretScrubber::scrub(QStringLiteral("Authorization: ").repeated(2 * Times) + QStringLiteral("x")),
        QStringLiteral("Authorization: *** ").repeated(Times) + QStringLiteral("x"));
    // A secret after a long run of what only looks like the start of one is still found.
    const QString tail = QStringLiteral(" Bearer abc.def password=hunter2");
    for (const QString &unit : {QStringLiteral("\"password\": \"\\\\"), QStringLiteral("The duplicate key value is (x) "),
             QStringLiteral("eyJaaaaa."), QStringLiteral("://u:p "), QStringLiteral("api key ")}) {
        const QString out = SecretScrubber::scrub(unit.repeated(Times) + tail);
        EXPECT_FALSE(out.contains(QStringLiteral("hunter2"))) << qPrintable(unit);
        EXPECT_FALSE(out.contains(QStringLiteral("abc.def"))) << qPrintable(unit);
    }
}

TEST(SecretScrubber, WithoutSqlValuesLeavesCredentials)
{
    EXPECT_EQ(SecretScrubber::withoutSqlValues(QStringLiteral("Password=x; Truncated value: 'y'.")),
        QStringLiteral("Password=x; Truncated value: '...'."));
}

TEST(SecretScrubber, ConcurrentCallersAgree)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong {0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (SecretScrubber::scrub(QStringLiteral("pwd=%1;").arg(i)) != QStringLiteral("pwd=***;"))
                    ++wrong;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

TEST(TarnwickLinks, HelpAndSupportMail)
{
    const QString base = QString::fromLatin1(Configuration::HelpBase);
    const QString mailbox = QString::fromLatin1(Configuration::SupportMailbox);
    ASSERT_TRUE(base.endsWith(QStringLiteral("/help/")));
    ASSERT_TRUE(mailbox.startsWith(QStringLiteral("mailto:")));
    EXPECT_EQ(TarnwickLinks::help(QStringLiteral(" shell ")), base + QStringLiteral("shell"));
    EXPECT_EQ(TarnwickLinks::supportMail(), mailbox);
    EXPECT_EQ(TarnwickLinks::supportMail(QStringLiteral("")), mailbox);
    EXPECT_EQ(TarnwickLinks::supportMail(QStringLiteral("   ")), mailbox);
    EXPECT_EQ(TarnwickLinks::supportMail(QStringLiteral(" a b ")), mailbox + QStringLiteral("?subject=a%20b"));
    EXPECT_EQ(TarnwickLinks::supportMail(QStringLiteral("Tarnwick 1.2-x_y~z é&")),
        mailbox + QStringLiteral("?subject=Tarnwick%201.2-x_y~z%20%C3%A9%26"));
}

TEST(TarnwickPaths, FollowsXdgDataHomeOnEveryCall)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/xdg-a");
    EXPECT_EQ(TarnwickPaths::appDataFolder(), QStringLiteral("/tmp/xdg-a/Tarnwick"));
    qputenv("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(TarnwickPaths::appDataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Tarnwick"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(TarnwickPaths::appDataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Tarnwick"));
    EXPECT_FALSE(QDir(QStringLiteral("/tmp/xdg-a")).exists());
    if (wasSet)
        qputenv("XDG_DATA_HOME", saved);
}

} // namespace
