#include "QuickSupport.h"

#include <core/async/Async.h>
#include <desktop-ui/updates/AboutInfo.h>
#include <desktop-ui/updates/UpdateViewModel.h>
#include <support/EventLoop.h>
#include <support/FakeHttpServer.h>

#include <QDesktopServices>
#include <QLocale>
#include <QTcpServer>
#include <QTest>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using Core::Updates::UpdateCheckResult;
namespace TT = Tarnwick::Test;
using TT::pumpUntil;

TEST(UpdateViewModelTest, TextOfEachResult)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the month stays English
    UpdateCheckResult failed;
    failed.running = QStringLiteral("1.2.0");
    UpdateCheckResult latest {true, QStringLiteral("1.2.0"), QStringLiteral("1.2.0"), std::nullopt, std::nullopt,
        false, std::nullopt};
    UpdateCheckResult newer {true, QStringLiteral("1.2.0"), QStringLiteral("1.3.0"), QDate(2025, 3, 7), std::nullopt,
        true, std::nullopt};
    UpdateCheckResult undated = newer;
    undated.date.reset();
    EXPECT_EQ(UpdateViewModel::textOf(failed), QStringLiteral("The check for updates failed."));
    failed.problem = QStringLiteral("No way.");
    EXPECT_EQ(UpdateViewModel::textOf(failed), QStringLiteral("No way."));
    EXPECT_EQ(UpdateViewModel::textOf(latest), QStringLiteral("You have Tarnwick 1.2.0, the latest."));
    EXPECT_EQ(UpdateViewModel::textOf(newer),
        QStringLiteral("Tarnwick 1.3.0 is out, released 7 March 2025. You have 1.2.0."));
    EXPECT_EQ(UpdateViewModel::textOf(undated), QStringLiteral("Tarnwick 1.3.0 is out. You have 1.2.0."));
    QLocale::setDefault(QLocale::c());
}

namespace {

// The update window over a view model with every default, its manifest address from
// TARNWICK_UPDATE_URL.
class UpdateWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        qunsetenv("TARNWICK_UPDATE_URL");
        Core::setUiFailureHandler(nullptr);
    }

    void open(const QByteArray &address)
    {
        qputenv("TARNWICK_UPDATE_URL", address);
        window.reset(TT::makeWindow(engine,
            "import QtQuick\nimport Tarnwick.Desktop\n"
            "UpdateWindow { viewModel: UpdateViewModel {} }"));
        ASSERT_TRUE(window);
        window->show();
    }

    QString shownText() const
    {
        return TT::findItem(window.get(), QStringLiteral("UpdateText"))->property("text").toString();
    }
    bool canDownload() const { return TT::findItem(window.get(), QStringLiteral("DownloadButton"))->isVisible(); }

    TT::FakeHttpServer manifest {TT::FakeHttpServer::Scheme::Http};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(UpdateWindowTest, ChecksWhenItOpensAndSaysWhatItFound)
{
    const QString running = Core::Updates::UpdateClient::runningVersion();
    const QList<std::tuple<QByteArray, QString, bool>> cases = {
        {R"({"version":"99.0.0","date":"2030-01-02"})",
            QStringLiteral("Tarnwick 99.0.0 is out, released 2 January 2030. You have ") + running
                + QStringLiteral("."),
            true},
        {QStringLiteral(R"({"version":"%1"})").arg(running).toUtf8(),
            QStringLiteral("You have Tarnwick ") + running + QStringLiteral(", the latest."), false},
        {"not json",
            QStringLiteral("tarnwick.dev gave an answer Tarnwick could not read. See https://tarnwick.dev/download/ "
                           "in a browser."),
            false},
    };
    for (const auto &[body, text, download] : cases) {
        manifest.enqueue({200, body});
        open(manifest.url(QStringLiteral("/version.json")).toEncoded());
        EXPECT_EQ(window->title(), QStringLiteral("Check for updates"));
        ASSERT_TRUE(pumpUntil([&] { return shownText() != QStringLiteral("Checking tarnwick.dev..."); }));
        EXPECT_EQ(shownText(), text);
        EXPECT_EQ(canDownload(), download);
    }
}

TEST_F(UpdateWindowTest, AnUnreachableManifestGivesTheNetworkText)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    open(QStringLiteral("http://127.0.0.1:%1/version.json").arg(port).toUtf8());
    ASSERT_TRUE(pumpUntil([&] { return shownText() != QStringLiteral("Checking tarnwick.dev..."); }));
    EXPECT_EQ(shownText(),
        QStringLiteral("tarnwick.dev could not be reached. Check the connection, or see https://tarnwick.dev/download/ "
                       "in a browser."));
    EXPECT_FALSE(canDownload());
}

TEST_F(UpdateWindowTest, ARedirectTheClientRefusesGivesTheNetworkText)
{
    int reported = 0;
    Core::setUiFailureHandler([&](std::exception_ptr) { ++reported; });
    // Plain http to another machine, and an address without a host.
    for (const QByteArray &to : {QByteArray("http://example.com/version.json"), QByteArray("http:///version.json")}) {
        manifest.enqueue({302, {}, {{"Location", to}}});
        open(manifest.url(QStringLiteral("/version.json")).toEncoded());
        ASSERT_TRUE(pumpUntil([&] { return shownText() != QStringLiteral("Checking tarnwick.dev..."); }));
        EXPECT_EQ(shownText(),
            QStringLiteral("tarnwick.dev could not be reached. Check the connection, or see "
                           "https://tarnwick.dev/download/ in a browser."))
            << to.constData();
        EXPECT_FALSE(canDownload());
    }
    EXPECT_EQ(reported, 0);
}

TEST_F(UpdateWindowTest, ARefusedAddressIsShownAndNothingIsSent)
{
    open(manifest.url(QStringLiteral("/version.json"), QStringLiteral("example.com")).toEncoded());
    EXPECT_EQ(shownText(),
        QStringLiteral("TARNWICK_UPDATE_URL must be an https:// address, such as https://tarnwick.dev/version.json."));
    QCoreApplication::processEvents();
    EXPECT_EQ(manifest.connectionCount(), 0);
    EXPECT_FALSE(canDownload());
}

TEST_F(UpdateWindowTest, TabMarksTheOnlyButton)
{
    open(manifest.url(QStringLiteral("/version.json"), QStringLiteral("example.com")).toEncoded());
    ASSERT_FALSE(canDownload());
    ASSERT_TRUE(TT::activate(window.get()));
    QQuickItem *close = TT::findItem(window.get(), QStringLiteral("CloseButton"));
    ASSERT_EQ(window->activeFocusItem(), close);
    const QImage unmarked = window->grabWindow();
    QTest::keyClick(window.get(), Qt::Key_Tab);
    EXPECT_EQ(window->activeFocusItem(), close);
    EXPECT_GE(TT::changeAround(unmarked, window->grabWindow(), close), 3.0);
}

TEST_F(UpdateWindowTest, ClosingBeforeTheAnswerEndsTheCheckQuietly)
{
    int reported = 0;
    Core::setUiFailureHandler([&](std::exception_ptr) { ++reported; });
    open(manifest.url(QStringLiteral("/version.json")).toEncoded());
    ASSERT_TRUE(pumpUntil([&] { return manifest.pendingCount() == 1; }));
    auto exchange = manifest.takePending();
    window->close();
    window.reset();
    ASSERT_TRUE(pumpUntil([&] { return !exchange->isOpen(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(reported, 0);
}

TEST(AboutWindowTest, ShowsNameVersionNoteAndLinks)
{
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window(TT::makeWindow(engine,
        "import QtQuick\nimport Tarnwick.Desktop\n"
        "AboutWindow { name: \"Tarnwick Shell\"; note: \"A note.\"; visible: true }"));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), QStringLiteral("About Tarnwick Shell"));
    EXPECT_EQ(window->width(), 480);
    auto text = [&](const char *name) {
        return TT::findItem(window.get(), QString::fromLatin1(name))->property("text").toString();
    };
    EXPECT_EQ(text("NameText"), QStringLiteral("Tarnwick Shell"));
    EXPECT_EQ(text("VersionText"), QStringLiteral("Version ") + AboutInfo::version());
    EXPECT_FALSE(AboutInfo::version().isEmpty());
    EXPECT_EQ(text("NoteText"), QStringLiteral("A note."));
    EXPECT_EQ(text("WebsiteLink"), QStringLiteral("tarnwick.dev"));
    EXPECT_EQ(text("SupportLink"), QStringLiteral("support@tarnwick.dev"));
}

TEST(AboutWindowTest, TheLinksTakeTheFocusInTurnShowItAndOpenWithEnterOrSpace)
{
    TT::Launcher launcher;
    for (const char *scheme : {"https", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &launcher, "open");
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window(TT::makeWindow(engine,
        "import QtQuick\nimport Tarnwick.Desktop\n"
        "AboutWindow { name: \"Tarnwick Shell\"; note: \"A note.\"; visible: true }"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(TT::activate(window.get()));
    QQuickItem *website = TT::findItem(window.get(), QStringLiteral("WebsiteLink"));
    QQuickItem *support = TT::findItem(window.get(), QStringLiteral("SupportLink"));
    QQuickItem *close = TT::findItem(window.get(), QStringLiteral("CloseButton"));
    ASSERT_EQ(window->activeFocusItem(), close);
    const QImage unmarked = window->grabWindow();

    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), website);
    EXPECT_GE(TT::changeAround(unmarked, window->grabWindow(), website), 3.0);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), support);
    EXPECT_GE(TT::changeAround(unmarked, window->grabWindow(), support), 3.0);
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(launcher.opened,
        QList<QUrl>({QUrl(QStringLiteral("https://tarnwick.dev/")),
            QUrl(QStringLiteral("mailto:support@tarnwick.dev?subject=Tarnwick%20Shell%20") + AboutInfo::version())}));

    QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), close);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    for (const char *scheme : {"https", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}
