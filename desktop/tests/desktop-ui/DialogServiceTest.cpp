#include "QuickSupport.h"

#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/settings/Theme.h>
#include <support/EventLoop.h>

#include <QPointer>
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
