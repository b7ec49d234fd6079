// The main window's frame: the account menu, the settings, about and status bar.
#include "AppFixture.h"

#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/settings/Theme.h>
#include <desktop-ui/settings/ThemeSwitcher.h>

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

using namespace Tarnwick;
using Test::pumpUntil;

namespace {

QQuickWindow *windowTitled(const QString &title)
{
    for (QWindow *shown : QGuiApplication::topLevelWindows()) {
        if (shown->isVisible() && shown->title() == title)
            return qobject_cast<QQuickWindow *>(shown);
    }
    return nullptr;
}

// Items by name among the visual children (popups and delegates have no QObject parent there).
QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = find(child, name))
            return found;
    }
    return nullptr;
}

class FrameWindowTest : public Test::MainViewModelTest {
protected:
    void SetUp() override
    {
        MainViewModelTest::SetUp();
        Desktop::ThemeSwitcher::follow(qApp, settings.get());
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        Desktop::DialogService::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnwick/Shell/Desktop/Views/MainWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed(); }));
    }

    void TearDown() override
    {
        window.reset();
        Desktop::Theme::instance()->setVariant(Desktop::ThemeVariant::Default);
        MainViewModelTest::TearDown();
    }

    QQuickItem *named(QQuickWindow *in, const char *name) const
    {
        QQuickItem *root = in->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        return find(root, QString::fromLatin1(name));
    }

    // Runs the menu bar's action with that text.
    void triggerAction(const QString &text)
    {
        for (QObject *action : window->findChildren<QObject *>()) {
            if (action->inherits("QQuickAction") && action->property("text").toString() == text) {
                QMetaObject::invokeMethod(action, "trigger");
                return;
            }
        }
        ADD_FAILURE() << "no action " << text.toStdString();
    }

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(FrameWindowTest, TheAccountMenuOffersTheSignedOutItemsAndItsSettingsOpenTheSettingsWindow)
{
    QQuickItem *button = named(window.get(), "AccountButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->property("highlighted"), false);
    QMetaObject::invokeMethod(button, "clicked");
    QStringList shown;
    ASSERT_TRUE(pumpUntil([&] {
        shown.clear();
        for (const char *name : {"AccountHeader", "SignInItem", "CancelSignInItem", "UpdateItem", "SettingsItem",
                 "SignOutItem"}) {
            QQuickItem *entry = named(window.get(), name);
            if (entry && entry->isVisible() && entry->height() > 0)
                shown << entry->property("text").toString();
        }
        return !shown.isEmpty();
    }));
    EXPECT_EQ(shown, QStringList({"Sign in", "Check for updates...", "Settings..."}));
    QMetaObject::invokeMethod(named(window.get(), "SettingsItem"), "triggered");
    QQuickWindow *settingsWindow = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (settingsWindow = windowTitled(QStringLiteral("Settings"))) != nullptr; }));
    EXPECT_EQ(settingsWindow->transientParent(), window.get());
    EXPECT_FALSE(named(settingsWindow, "RulesFileGroup")->isVisible());
    QMetaObject::invokeMethod(named(settingsWindow, "CancelButton"), "clicked");
    EXPECT_TRUE(pumpUntil([&] { return windowTitled(QStringLiteral("Settings")) == nullptr; }));
}

TEST_F(FrameWindowTest, SavingADarkThemeRecoloursTheOpenWindowsAtOnceAndWritesTheFile)
{
    Desktop::DesktopSettings light;
    light.theme = Desktop::ThemeChoice::Light;
    settings->save(light);
    triggerAction(QStringLiteral("About Tarnwick Shell"));
    QQuickWindow *about = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (about = windowTitled(QStringLiteral("About Tarnwick Shell"))) != nullptr; }));
    EXPECT_GT(window->color().lightness(), 200);
    EXPECT_GT(about->color().lightness(), 200);

    triggerAction(QStringLiteral("Settings..."));
    QQuickWindow *settingsWindow = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (settingsWindow = windowTitled(QStringLiteral("Settings"))) != nullptr; }));
    QQuickItem *themes = named(settingsWindow, "ThemeBox");
    ASSERT_TRUE(themes);
    EXPECT_EQ(themes->property("currentText").toString(), QStringLiteral("Light"));
    QMetaObject::invokeMethod(themes, "activated", Q_ARG(int, 1));
    QMetaObject::invokeMethod(named(settingsWindow, "SaveButton"), "clicked");
    ASSERT_TRUE(pumpUntil([&] { return windowTitled(QStringLiteral("Settings")) == nullptr; }));

    EXPECT_LT(window->color().lightness(), 60);
    EXPECT_LT(about->color().lightness(), 60);
    QFile file(settings->file());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"theme\": \"Dark\""));
    EXPECT_EQ(settings->current().theme, Desktop::ThemeChoice::Dark);
    about->close();
}

TEST_F(FrameWindowTest, HelpAboutShowsTheVersionAndTheNote)
{
    triggerAction(QStringLiteral("About Tarnwick Shell"));
    QQuickWindow *about = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (about = windowTitled(QStringLiteral("About Tarnwick Shell"))) != nullptr; }));
    EXPECT_EQ(named(about, "NameText")->property("text").toString(), QStringLiteral("Tarnwick Shell"));
    EXPECT_EQ(named(about, "VersionText")->property("text").toString(),
        QStringLiteral("Version ") + QStringLiteral(TARNWICK_TEST_VERSION));
    EXPECT_TRUE(named(about, "NoteText")->property("text").toString().startsWith(
        QStringLiteral("Tarnwick signs in to Azure as you, and opens the same Cloud Shell as ")));
    QMetaObject::invokeMethod(named(about, "CloseButton"), "clicked");
    EXPECT_TRUE(pumpUntil([&] { return windowTitled(QStringLiteral("About Tarnwick Shell")) == nullptr; }));
}

TEST_F(FrameWindowTest, TheStatusBarShowsTheMainViewModelsMessage)
{
    QQuickItem *bar = named(window.get(), "MessageText");
    QQuickItem *note = named(window.get(), "MessageNote");
    ASSERT_TRUE(bar && note);
    EXPECT_EQ(bar->property("text").toString(), QString());
    model->setMessage(QStringLiteral("Pasted az group list into Terminal (bash)."));
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Pasted az group list into Terminal (bash)."));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(note->isVisible());
    model->setMessage(std::nullopt);
    EXPECT_EQ(bar->property("text").toString(), QString());
}

TEST_F(FrameWindowTest, TheAssistantToggleIsACompactStatusBarButtonWithA14PixelIcon)
{
    QQuickItem *toggle = named(window.get(), "AssistantToggle");
    QQuickItem *bar = named(window.get(), "StatusBar");
    ASSERT_TRUE(toggle && bar);
    QQuickItem *icon = toggle->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width(), 14);
    EXPECT_EQ(icon->height(), 14);
    EXPECT_EQ(toggle->property("leftPadding").toDouble(), 8);
    EXPECT_EQ(toggle->property("rightPadding").toDouble(), 8);
    EXPECT_EQ(toggle->property("topPadding").toDouble(), 1);
    EXPECT_EQ(toggle->property("bottomPadding").toDouble(), 1);
    EXPECT_EQ(toggle->property("font").value<QFont>().pixelSize(), 12);
    // No least height of its own: as high as the icon and its padding.
    EXPECT_EQ(toggle->height(), 16);
    EXPECT_EQ(toggle->width(), 30);
    EXPECT_EQ(bar->height(), 28);

    QMetaObject::invokeMethod(toggle, "toggle");
    QMetaObject::invokeMethod(toggle, "toggled");
    EXPECT_TRUE(model->showAssistant());
}
