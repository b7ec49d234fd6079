#include "QuickSupport.h"

#include <desktop-ui/settings/SettingsStore.h>
#include <desktop-ui/settings/Theme.h>
#include <desktop-ui/settings/ThemeSwitcher.h>
#include <support/EventLoop.h>

#include <QImage>
#include <QTemporaryDir>
#include <memory>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
namespace TT = Tarnwick::Test;

TEST(ThemeSwitcherTest, MapsChoicesToVariants)
{
    EXPECT_EQ(ThemeSwitcher::toVariant(ThemeChoice::Light), ThemeVariant::Light);
    EXPECT_EQ(ThemeSwitcher::toVariant(ThemeChoice::Dark), ThemeVariant::Dark);
    EXPECT_EQ(ThemeSwitcher::toVariant(ThemeChoice::System), ThemeVariant::Default);
    EXPECT_EQ(ThemeSwitcher::toVariant(static_cast<ThemeChoice>(7)), ThemeVariant::Default);
}

namespace {

int lightnessAt(QQuickWindow *window, QQuickItem *item)
{
    const QImage image = window->grabWindow();
    const QPointF point = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    return image.pixelColor(point.toPoint()).lightness();
}

} // namespace

TEST(ThemeSwitcherTest, SavedThemeRecoloursEveryOpenWindowAtOnce)
{
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("desktop.json")));
    DesktopSettings light;
    light.theme = ThemeChoice::Light;
    store.save(light);
    ThemeSwitcher::follow(qApp, &store);

    QQmlEngine engine;
    const QByteArray qml = "import QtQuick\nimport Tarnwick.Desktop\n"
                           "ThemedWindow { width: 200; height: 120; visible: true\n"
                           "  HeaderBar { objectName: \"header\"; width: 200; height: 40 }\n"
                           "  Card { objectName: \"card\"; y: 50; width: 200; height: 60 } }";
    std::unique_ptr<QQuickWindow> first(TT::makeWindow(engine, qml));
    std::unique_ptr<QQuickWindow> second(TT::makeWindow(engine, qml));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(TT::pumpUntil([&] { return first->isExposed() && second->isExposed(); }));
    for (QQuickWindow *w : {first.get(), second.get()}) {
        EXPECT_GT(lightnessAt(w, TT::findItem(w, QStringLiteral("card"))), 200);
        EXPECT_GT(lightnessAt(w, TT::findItem(w, QStringLiteral("header"))), 200);
    }

    DesktopSettings dark;
    dark.theme = ThemeChoice::Dark;
    store.save(dark);
    EXPECT_TRUE(Theme::instance()->dark());
    for (QQuickWindow *w : {first.get(), second.get()}) {
        EXPECT_LT(lightnessAt(w, TT::findItem(w, QStringLiteral("card"))), 60);
        EXPECT_LT(lightnessAt(w, TT::findItem(w, QStringLiteral("header"))), 60);
    }

    // A number outside the choices follows the system again.
    DesktopSettings outside;
    outside.theme = static_cast<ThemeChoice>(7);
    store.save(outside);
    EXPECT_EQ(Theme::instance()->variant(), ThemeVariant::Default);
    EXPECT_EQ(Theme::instance()->dark(), Theme::systemPrefersDark());
}

TEST(StyleLabelsTest, ShowOutsideTextAsWrittenNeverAsMarkup)
{
    // A server's error or a name holding tags must read as those characters, not as bold text or
    // an image.
    QQmlEngine engine;
    const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport Tarnwick.Desktop\n"
                           "ThemedWindow { width: 400; height: 200; visible: true\n"
                           "  Column {\n"
                           "    ErrorLabel { objectName: \"error\"; text: \"<b>x</b><img src='y.png'>\" }\n"
                           "    MutedLabel { objectName: \"muted\"; text: \"<b>x</b><img src='y.png'>\" }\n"
                           "    Label { objectName: \"plain\"; textFormat: Text.PlainText;"
                           " text: \"<b>x</b><img src='y.png'>\" } } }";
    std::unique_ptr<QQuickWindow> window(TT::makeWindow(engine, qml));
    ASSERT_TRUE(window);
    QQuickItem *plain = TT::findItem(window.get(), QStringLiteral("plain"));
    ASSERT_TRUE(plain);
    for (const char *name : {"error", "muted"}) {
        QQuickItem *label = TT::findItem(window.get(), QString::fromLatin1(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->property("textFormat").toInt(), plain->property("textFormat").toInt()) << name;
        EXPECT_DOUBLE_EQ(label->implicitWidth(), plain->implicitWidth()) << name;
    }
}
