#include "QuickSupport.h"

#include <assistant/AssistantService.h>
#include <assistant/AssistantSettingsStore.h>
#include <desktop-ui/assistant/AssistantSettingsViewModel.h>
#include <desktop-ui/crash/CrashWindowViewModel.h>
#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/settings/SettingsStore.h>
#include <desktop-ui/settings/SettingsViewModel.h>
#include <desktop-ui/settings/Theme.h>
#include <support/EventLoop.h>
#include <support/FakeAnthropic.h>

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
namespace TT = Tarnwick::Test;
using Tarnwick::Test::findItem;
using Tarnwick::Test::findWindow;
using Tarnwick::Test::pumpUntil;

namespace {

class ConfirmWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner = TT::makeWindow(engine,
            "import QtQuick\nWindow { width: 800; height: 600; visible: true; title: "
            "\"Owner\" }");
        ASSERT_TRUE(owner);
    }
    void TearDown() override { delete owner; }

    // Starts a question and returns the shown dialog; the answer lands in `answer`.
    QQuickWindow *ask()
    {
        running.emplace(askInto());
        EXPECT_TRUE(pumpUntil([] {
            auto *w = findWindow(QStringLiteral("Tarnwick"));
            return w && w->isExposed() && QGuiApplication::focusWindow() == w;
        }));
        return findWindow(QStringLiteral("Tarnwick"));
    }

    QCoro::Task<void> askInto()
    {
        answer = co_await service.confirmAsync(QStringLiteral("Close this tab?"), QStringLiteral("The shell stops."));
    }

    QQmlEngine engine;
    QPointer<QQuickWindow> owner;
    DialogService service {[this] { return static_cast<QWindow *>(owner.data()); }};
    std::optional<bool> answer;
    std::optional<QCoro::Task<void>> running;
};

} // namespace

TEST_F(ConfirmWindowTest, ShowsQuestionDetailAndTwoButtonsOverItsOwner)
{
    QQuickWindow *dialog = ask();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->transientParent(), owner.data());
    EXPECT_EQ(dialog->modality(), Qt::WindowModal);
    EXPECT_EQ(dialog->width(), 480);
    EXPECT_EQ(dialog->x(), owner->x() + (800 - 480) / 2);
    EXPECT_EQ(findItem(dialog, QStringLiteral("QuestionText"))->property("text").toString(),
        QStringLiteral("Close this tab?"));
    EXPECT_EQ(findItem(dialog, QStringLiteral("DetailText"))->property("text").toString(),
        QStringLiteral("The shell stops."));
    QQuickItem *yes = findItem(dialog, QStringLiteral("YesButton"));
    QQuickItem *no = findItem(dialog, QStringLiteral("NoButton"));
    EXPECT_EQ(yes->property("text").toString(), QStringLiteral("Yes"));
    EXPECT_TRUE(yes->property("highlighted").toBool());
    EXPECT_EQ(no->property("text").toString(), QStringLiteral("No"));
    // The height follows the content: everything fits inside the margins.
    EXPECT_LE(no->mapToScene(QPointF(0, no->height())).y(), dialog->height() - 20 + 0.5);

    const QPointF centre = yes->mapToScene(QPointF(yes->width() / 2, yes->height() / 2));
    QTest::mouseClick(dialog, Qt::LeftButton, {}, centre.toPoint());
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_FALSE(findWindow(QStringLiteral("Tarnwick")));
}

TEST_F(ConfirmWindowTest, EnterAndEscapeBothAnswerNo)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        answer.reset();
        QQuickWindow *dialog = ask();
        ASSERT_TRUE(dialog);
        QTest::keyClick(dialog, key);
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); })) << key;
        EXPECT_FALSE(*answer) << key;
    }
}

TEST_F(ConfirmWindowTest, TabMarksTheButtonThatHasTheFocusInBothThemes)
{
    for (const auto variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
        SCOPED_TRACE(variant == ThemeVariant::Dark ? "dark" : "light");
        Theme::instance()->setVariant(variant);
        answer.reset();
        QQuickWindow *dialog = ask();
        ASSERT_TRUE(dialog);
        QQuickItem *yes = findItem(dialog, QStringLiteral("YesButton"));
        QQuickItem *no = findItem(dialog, QStringLiteral("NoButton"));
        const QImage unmarked = dialog->grabWindow();

        QTest::keyClick(dialog, Qt::Key_Tab);
        ASSERT_EQ(dialog->activeFocusItem(), yes);
        QImage shot = dialog->grabWindow();
        EXPECT_GE(TT::changeAround(unmarked, shot, yes), 3.0);
        EXPECT_LT(TT::changeAround(unmarked, shot, no), 1.1);

        QTest::keyClick(dialog, Qt::Key_Tab);
        ASSERT_EQ(dialog->activeFocusItem(), no);
        shot = dialog->grabWindow();
        EXPECT_GE(TT::changeAround(unmarked, shot, no), 3.0);
        EXPECT_LT(TT::changeAround(unmarked, shot, yes), 1.1);

        QTest::keyClick(dialog, Qt::Key_Space);
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer);
    }
    Theme::instance()->setVariant(ThemeVariant::Default);
}

TEST_F(ConfirmWindowTest, ClosingByTheTitleBarAnswersNo)
{
    QQuickWindow *dialog = ask();
    ASSERT_TRUE(dialog);
    dialog->close();
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
}

TEST(DialogServiceTest, WithoutOwnerAnswersNoAndShowsNothing)
{
    DialogService service([] { return static_cast<QWindow *>(nullptr); });
    const auto before = QGuiApplication::topLevelWindows().size();
    EXPECT_FALSE(TT::run(service.confirmAsync(QStringLiteral("Q"), QStringLiteral("D"))));
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), before);
}

// Each dialog opens at the height of its wrapped content and keeps it: none grows once its text
// wraps on the screen.
TEST(DialogWindowTest, DialogsOpenAtTheirContentsHeight)
{
    TT::prepareQuick();
    QTemporaryDir folder;
    SettingsStore store(folder.filePath(QStringLiteral("desktop.json")));
    SettingsViewModel settings(&store, false);
    auto assistant = std::make_shared<Assistant::AssistantService>(
        Assistant::AssistantSettingsStore(folder.filePath(QStringLiteral("assistant.json"))),
        Assistant::AssistantSecrets(std::make_shared<TT::MemorySecrets>()));
    AssistantSettingsViewModel assistantSettings(assistant);
    const QString longLine = QStringLiteral("at Tarnwick::Shell::CloudShellConnection::openAsync(") + QString(200, u'x')
        + QStringLiteral(")");
    CrashWindowViewModel crash(QStringLiteral("Tarnwick Shell"),
        QStringLiteral("System.InvalidOperationException: The shell could not start.\n   ") + longLine, false);
    const QString note = QStringLiteral("Tarnwick signs in to Azure as you, and opens the same Cloud Shell as "
                                        "ux.console.azure.com. Your token never leaves the app, and what you type "
                                        "and what the shell prints are never logged.");
    const QList<std::pair<QString, QVariantMap>> cases = {
        {QStringLiteral("Views/SettingsWindow.qml"), {{QStringLiteral("viewModel"), QVariant::fromValue(&settings)}}},
        {QStringLiteral("Views/AboutWindow.qml"),
            {{QStringLiteral("name"), QStringLiteral("Tarnwick Shell")}, {QStringLiteral("note"), note}}},
        {QStringLiteral("Views/CrashWindow.qml"), {{QStringLiteral("viewModel"), QVariant::fromValue(&crash)}}},
        {QStringLiteral("Views/AssistantSettingsWindow.qml"),
            {{QStringLiteral("viewModel"), QVariant::fromValue(&assistantSettings)}}},
        {QStringLiteral("Views/ConfirmWindow.qml"),
            {{QStringLiteral("question"), QStringLiteral("Save a command that looks like it holds a secret word?")},
                {QStringLiteral("detail"), note}}},
    };
    QQmlEngine engine;
    for (const auto &[file, properties] : cases) {
        SCOPED_TRACE(file.toStdString());
        std::unique_ptr<QWindow> window(DialogService::createWindow(engine, file, properties));
        auto *quick = qobject_cast<QQuickWindow *>(window.get());
        ASSERT_TRUE(quick);
        QList<int> heights;
        QObject::connect(window.get(), &QWindow::heightChanged, [&](int height) { heights << height; });
        const int before = window->height();
        window->show();
        int frames = 0;
        QObject::connect(quick, &QQuickWindow::frameSwapped, [&] { ++frames; });
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed() && frames >= 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(heights, QList<int>());
        EXPECT_EQ(window->height(), before);
        // What it holds fits: its last control ends inside the bottom margin.
        double bottom = 0;
        for (QQuickItem *item : quick->findChildren<QQuickItem *>())
            if (item->isVisible() && item->inherits("QQuickButton"))
                bottom = std::max(bottom, item->mapToScene(QPointF(0, item->height())).y());
        EXPECT_GT(bottom, 0);
        EXPECT_LE(bottom, window->height() - 20 + 0.5);
        window->close();
    }
}

// Report lines wider than the box show their scroll bar at once, not only under the pointer.
TEST(DialogWindowTest, TheCrashWindowShowsItsScrollBarForLongLines)
{
    TT::prepareQuick();
    CrashWindowViewModel crash(QStringLiteral("Tarnwick Shell"),
        QStringLiteral("System.InvalidOperationException: ") + QString(400, u'x'), false);
    QQmlEngine engine;
    std::unique_ptr<QWindow> window(DialogService::createWindow(engine, QStringLiteral("Views/CrashWindow.qml"),
        {{QStringLiteral("viewModel"), QVariant::fromValue(&crash)}}));
    window->show();
    ASSERT_TRUE(pumpUntil([&] { return window->isExposed(); }));
    QObject *bar = nullptr;
    for (QObject *candidate : window->findChildren<QObject *>())
        if (candidate->inherits("QQuickScrollBar") && candidate->property("orientation").toInt() == Qt::Horizontal)
            bar = candidate;
    ASSERT_TRUE(bar);
    ASSERT_TRUE(pumpUntil([&] {
        auto *handle = bar->property("contentItem").value<QQuickItem *>();
        return bar->property("visible").toBool() && handle && handle->opacity() == 1.0;
    }));
}
