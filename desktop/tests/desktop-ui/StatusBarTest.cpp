#include "QuickSupport.h"

#include <desktop-ui/status/StatusHub.h>
#include <support/EventLoop.h>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
namespace TT = Tarnwick::Test;
using TT::pumpUntil;

namespace {

class StatusBarTest : public ::testing::Test {
protected:
    void make(bool withBar)
    {
        window.reset(TT::makeWindow(engine,
            QByteArray("import QtQuick\nimport QtQuick.Controls\nimport Tarnwick.Desktop\n"
                       "ThemedWindow { width: 400; height: 200; visible: true\n"
                       "  property string first: \"\"\n  property string second: \"\"\n"
                       "  property bool secondShown: true\n"
                       "  Column { StatusNote { objectName: \"First\"; text: first }\n"
                       "    Loader { active: secondShown; sourceComponent: StatusNote { objectName: \"Second\"; "
                       "text: second } } }\n")
                + (withBar ? "  footer: StatusBar { Button { objectName: \"Tool\"; text: \"T\" } }\n" : "") + "}"));
        ASSERT_TRUE(window);
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed(); }));
    }

    QQuickItem *named(const char *name) const
    {
        QQuickItem *root = window->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        QList<QQuickItem *> found;
        collect(root, QString::fromLatin1(name), found);
        return found.value(0);
    }
    static void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
    {
        if (root->objectName() == name)
            found << root;
        for (QQuickItem *child : root->childItems())
            collect(child, name, found);
    }
    QString barText() const { return named("MessageText")->property("text").toString(); }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(StatusBarTest, WithABarTheMessageShowsThereAndTheNoteStaysHidden)
{
    make(true);
    window->setProperty("first", QStringLiteral("Saved az group list."));
    EXPECT_EQ(barText(), QStringLiteral("Saved az group list."));
    EXPECT_FALSE(named("First")->isVisible());
    EXPECT_FALSE(named("Bar")->isVisible());
    EXPECT_EQ(named("DoingText")->property("text").toString(), QString());
    EXPECT_TRUE(named("Tool")->isVisible());
    EXPECT_EQ(named("Tool")->parentItem()->objectName(), QStringLiteral("Tools"));

    // Two notes: the later text wins; the first going blank leaves the second's.
    window->setProperty("second", QStringLiteral("Second."));
    EXPECT_EQ(barText(), QStringLiteral("Second."));
    window->setProperty("first", QStringLiteral("First again."));
    EXPECT_EQ(barText(), QStringLiteral("First again."));
    window->setProperty("second", QString());
    EXPECT_EQ(barText(), QStringLiteral("First again."));
    window->setProperty("second", QStringLiteral("Second."));
    window->setProperty("first", QStringLiteral(" "));
    EXPECT_EQ(barText(), QStringLiteral("Second."));

    // The note that owns the message goes: so does the message.
    window->setProperty("secondShown", false);
    EXPECT_TRUE(pumpUntil([&] { return barText().isEmpty(); }));
}

TEST_F(StatusBarTest, WithoutABarTheNoteShowsItsOwnText)
{
    make(false);
    EXPECT_FALSE(named("First")->isVisible());
    window->setProperty("first", QStringLiteral("Copied."));
    EXPECT_TRUE(named("First")->isVisible());
    window->setProperty("first", QStringLiteral("  "));
    EXPECT_FALSE(named("First")->isVisible());
}

TEST_F(StatusBarTest, TheBusyPartShowsOnlyForBusyEntries)
{
    make(true);
    StatusHub *hub = StatusHub::of(window.get());
    hub->busy().append({std::nullopt});
    hub->raise();
    EXPECT_TRUE(named("Bar")->isVisible());
    EXPECT_EQ(named("DoingText")->property("text").toString(), QStringLiteral("Working..."));
    hub->busy().append({QStringLiteral("Reading subscriptions")});
    hub->busy().append({QStringLiteral(" ")});
    hub->raise();
    EXPECT_EQ(named("DoingText")->property("text").toString(), QStringLiteral("Reading subscriptions"));
    hub->busy().clear();
    hub->raise();
    EXPECT_FALSE(named("Bar")->isVisible());
}

TEST_F(StatusBarTest, AMessageWithLineBreaksOrControlsShowsOnOneLineAndKeepsTheBarsHeight)
{
    make(true);
    window->setProperty("first", QStringLiteral("Saved."));
    QCoreApplication::processEvents();
    auto *bar = window->property("footer").value<QQuickItem *>();
    ASSERT_TRUE(bar);
    const double height = bar->height();
    const QString message = QStringLiteral("Dev\r\nOps\tx") + QChar(0x2028) + QChar(0x85) + QStringLiteral("y \U0001F600.");
    window->setProperty("first", message);
    QQuickItem *text = named("MessageText");
    EXPECT_EQ(barText(), QStringLiteral("Dev\uFFFD\uFFFDOps\uFFFDx\uFFFD\uFFFDy \U0001F600."));
    QCoreApplication::processEvents();
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_EQ(bar->height(), height);
}
