// The account button and its menu over a real sign-in service, a fake identity platform and a
// fake Graph on 127.0.0.1.
#include "QuickSupport.h"
#include "core/SignInFakes.h"

#include <core/identity/ProfilePhotoService.h>
#include <core/identity/SignInService.h>
#include <desktop-ui/account/AccountViewModel.h>
#include <desktop-ui/account/BitmapView.h>
#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/account/ImageBytes.h>
#include <desktop-ui/settings/SettingsStore.h>
#include <desktop-ui/settings/Theme.h>

#include <QAccessible>
#include <QBuffer>
#include <QImage>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
namespace TT = Tarnwick::Test;
using TT::pumpUntil;

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage square(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// How clearly a text item reads on screen inside its container: the strongest contrast between a
// pixel of its glyphs and the pixel just left of it (its background).
double shownContrast(const QImage &shot, QQuickItem *text, QQuickItem *container)
{
    const QRect area = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect()
        & container->mapRectToScene(QRectF(0, 0, container->width(), container->height())).toAlignedRect();
    const QColor background = shot.pixelColor(area.left() - 2, area.center().y());
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, TT::contrast(shot.pixelColor(x, y), background));
    return best;
}

// The texts inside an item, depth first.
void textsIn(QQuickItem *root, QList<QQuickItem *> &found)
{
    if (root->inherits("QQuickText") && root->isVisible())
        found << root;
    for (QQuickItem *child : root->childItems())
        textsIn(child, found);
}

class AccountMenuTest : public Tarnwick::Test::SignInFixture {
protected:
    void SetUp() override
    {
        graph.setHandler([this](const std::shared_ptr<TT::FakeExchange> &exchange) {
            if (photo.isEmpty())
                exchange->respond({404});
            else
                exchange->respond({200, photo, {{"Content-Type", "image/png"}}});
        });
        Core::SignInService::Options o;
        o.browser = options(newCache(), false);
        o.browser.launcher = [this](const QUrl &url) {
            ++launches;
            return holdBrowser ? true : browser.launcher()(url);
        };
        account = std::make_unique<AccountViewModel>(
            std::make_shared<Core::SignInService>(folder.filePath(QStringLiteral("account.json")), false, o), &store,
            std::make_shared<Core::ProfilePhotoService>(http, graph.url()));

        TT::prepareQuick();
        // The offscreen platform turns hover off; the desktop's platforms have it on.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        Desktop::DialogService::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tarnwick.Desktop\n"
                          "ThemedWindow { id: w; width: 520; height: 320; visible: true\n"
                          "  required property AccountViewModel account\n"
                          "  property int settingsClicks: 0\n"
                          "  AccountMenu { objectName: \"Menu\"; x: 450; y: 10; account: w.account\n"
                          "    onSettingsClick: w.settingsClicks++ } }",
            QUrl(QStringLiteral("qrc:/test/AccountWindow.qml")));
        window.reset(qobject_cast<QQuickWindow *>(
            component.createWithInitialProperties({{QStringLiteral("account"), QVariant::fromValue(account.get())}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed(); }));
    }

    void TearDown() override
    {
        if (account->isBusy())
            account->signInCancelCommand()->execute();
        pumpUntil([&] { return !account->isBusy(); });
        window.reset();
        QGuiApplication::styleHints()->setUseHoverEffects(false);
    }

    QQuickItem *named(const char *name) const { return TT::findItem(window.get(), QString::fromLatin1(name)); }

    // The texts of the menu's items that show, opening it first.
    QStringList shownItems()
    {
        QMetaObject::invokeMethod(named("AccountButton"), "clicked");
        auto *menu = window->findChild<QObject *>(QStringLiteral("AccountMenu"));
        EXPECT_TRUE(pumpUntil([&] { return menu->property("opened").toBool(); }));
        QStringList shown;
        for (const char *name : {"AccountHeader", "SignInItem", "CancelSignInItem", "UpdateItem", "SettingsItem",
                 "SignOutItem"}) {
            auto *entry = window->findChild<QQuickItem *>(QString::fromLatin1(name));
            if (entry && entry->isVisible() && entry->height() > 0)
                shown << (entry->property("text").toString().isEmpty() ? QString::fromLatin1(name)
                                                                       : entry->property("text").toString());
        }
        QMetaObject::invokeMethod(menu, "close");
        return shown;
    }

    void trigger(const char *name)
    {
        auto *entry = window->findChild<QQuickItem *>(QString::fromLatin1(name));
        ASSERT_TRUE(entry);
        ASSERT_TRUE(entry->isEnabled()) << name;
        QMetaObject::invokeMethod(entry, "triggered");
    }

    QTemporaryDir folder;
    SettingsStore store {folder.filePath(QStringLiteral("desktop.json"))};
    TT::FakeHttpServer graph;
    QByteArray photo;
    bool holdBrowser = false;
    int launches = 0;
    std::unique_ptr<AccountViewModel> account;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

TEST_F(AccountMenuTest, SignInThroughTheBrowserShowsThePhotoInACircleAndSignOutBringsTheSignedOutItemsBack)
{
    EXPECT_EQ(shownItems(), QStringList({"Sign in", "Check for updates...", "Settings..."}));
    EXPECT_TRUE(named("PersonIcon")->isVisible());
    photo = encoded(square(48, Qt::red), "PNG");

    trigger("SignInItem");
    ASSERT_TRUE(pumpUntil([&] { return account->isSignedIn() && account->hasPhoto(); }));
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(account->accountText(), QStringLiteral("Signed in as ada@contoso.com"));
    EXPECT_EQ(graph.requests().first().path(), QStringLiteral("/v1.0/me/photos/48x48/$value"));
    auto *picture = qobject_cast<BitmapView *>(named("Photo"));
    ASSERT_TRUE(picture);
    ASSERT_TRUE(pumpUntil([&] { return picture->isVisible() && picture->hasImage(); }));
    EXPECT_FALSE(named("PersonIcon")->isVisible());
    EXPECT_EQ(named("AccountButton")->property("highlighted"), true);
    // Red inside the circle; the corners of the 34-unit square are not photo.
    const QImage shot = window->grabWindow();
    const QPointF centre = picture->mapToScene(QPointF(17, 17));
    const QPointF corner = picture->mapToScene(QPointF(1, 1));
    EXPECT_EQ(shot.pixelColor(centre.toPoint()), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(corner.toPoint()), QColor(Qt::red));

    EXPECT_EQ(shownItems(), QStringList({"AccountHeader", "Check for updates...", "Settings...", "Sign out"}));
    {
        // The account line fits the menu, and its row (disabled) looks like the others, not a grey bar.
        QMetaObject::invokeMethod(named("AccountButton"), "clicked");
        auto *menu = window->findChild<QObject *>(QStringLiteral("AccountMenu"));
        ASSERT_TRUE(pumpUntil([&] { return menu->property("opened").toBool(); }));
        auto *header = window->findChild<QQuickItem *>(QStringLiteral("AccountHeader"));
        auto *settings = window->findChild<QQuickItem *>(QStringLiteral("SettingsItem"));
        auto *list = menu->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(header && settings && list);
        const auto background
            = [](QQuickItem *entry) { return entry->property("background").value<QObject *>()->property("color"); };
        EXPECT_EQ(background(header), background(settings));
        auto *content = header->property("contentItem").value<QQuickItem *>();
        EXPECT_LE(content->mapToItem(list, QPointF(content->implicitWidth(), 0)).x(),
            list->width() - header->property("rightPadding").toDouble() + 0.5);
        QMetaObject::invokeMethod(menu, "close");
    }
    trigger("SignOutItem");
    ASSERT_TRUE(pumpUntil([&] { return !account->isSignedIn(); }));
    EXPECT_EQ(shownItems(), QStringList({"Sign in", "Check for updates...", "Settings..."}));
    EXPECT_TRUE(named("PersonIcon")->isVisible());
    EXPECT_FALSE(named("Photo")->isVisible());
}

TEST_F(AccountMenuTest, TheOpenMenuShowsTheWholeHeaderInReadableTextUnderARoundPhotoWithoutAToolTip)
{
    auto settings = store.current();
    settings.tenantId = QStringLiteral("6f1d3c2a-9b7e-4c55-8a21-0d4e7f9b3c61");
    store.save(settings);
    photo = encoded(square(48, Qt::red), "PNG");
    trigger("SignInItem");
    ASSERT_TRUE(pumpUntil([&] { return account->isSignedIn() && account->hasPhoto(); }));
    auto *button = named("AccountButton");
    auto *picture = qobject_cast<BitmapView *>(named("Photo"));
    auto *menu = window->findChild<QObject *>(QStringLiteral("AccountMenu"));
    auto *header = window->findChild<QQuickItem *>(QStringLiteral("AccountHeader"));
    ASSERT_TRUE(button && picture && menu && header);
    const QPoint centre = button->mapToScene(QPointF(17, 17)).toPoint();

    for (const auto variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
        SCOPED_TRACE(variant == ThemeVariant::Dark ? "dark" : "light");
        Theme::instance()->setVariant(variant);
        // The pointer rests on the button until its tool tip shows, then clicks.
        const auto tipShown = [&] {
            for (QObject *tip : engine.findChildren<QObject *>())
                if (tip->inherits("QQuickToolTip") && tip->property("visible").toBool())
                    return true;
            return false;
        };
        QTest::mouseMove(window.get(), centre);
        ASSERT_TRUE(pumpUntil(tipShown));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre);
        ASSERT_TRUE(pumpUntil([&] { return menu->property("opened").toBool() && picture->hasImage(); }));
        QCoreApplication::processEvents();

        // The photo is a circle of the button's size: red reaches the button's top and bottom
        // edges in the middle, and nothing red shows above or below it.
        EXPECT_EQ(picture->mapRectToScene(QRectF(0, 0, picture->width(), picture->height())),
            button->mapRectToScene(QRectF(0, 0, 34, 34)));
        const QImage shot = window->grabWindow();
        const QPoint top = button->mapToScene(QPointF(17, 0)).toPoint();
        EXPECT_EQ(shot.pixelColor(top + QPoint(0, 2)), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(top + QPoint(0, 31)), QColor(Qt::red));
        EXPECT_NE(shot.pixelColor(top - QPoint(0, 2)), QColor(Qt::red));
        EXPECT_NE(shot.pixelColor(top + QPoint(0, 35)), QColor(Qt::red));

        // Both header lines fit inside the menu and read as ordinary text.
        QList<QQuickItem *> texts;
        textsIn(header, texts);
        ASSERT_EQ(texts.size(), 2);
        EXPECT_EQ(texts.at(1)->property("text").toString(), QStringLiteral("Tenant ") + *settings.tenantId);
        const double menuRight = header->mapToScene(QPointF(header->width() - header->property("rightPadding").toDouble(), 0)).x();
        for (QQuickItem *text : texts) {
            SCOPED_TRACE(text->property("text").toString().toStdString());
            EXPECT_LE(text->mapToScene(QPointF(text->implicitWidth(), 0)).x(), menuRight + 0.5);
            EXPECT_GE(shownContrast(shot, text, header), 4.5);
        }

        // A screen reader hears who is signed in: the header names both of its lines.
        QAccessible::setActive(true);
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(header);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text(QAccessible::Name), "Signed in as ada@contoso.com, Tenant " + *settings.tenantId);
        QAccessible::setActive(false);

        // The pointer is still on the button, but its tool tip keeps out of the open menu's way.
        EXPECT_FALSE(tipShown());

        QMetaObject::invokeMethod(menu, "close");
        QTest::mouseMove(window.get(), QPoint(4, 300));
        ASSERT_TRUE(pumpUntil([&] { return !menu->property("visible").toBool() && !tipShown(); }));
    }
    Theme::instance()->setVariant(ThemeVariant::Default);
}

TEST_F(AccountMenuTest, WithoutAPhotoThePersonOutlineStays)
{
    trigger("SignInItem");
    ASSERT_TRUE(pumpUntil([&] { return account->isSignedIn() && graph.requests().size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(account->hasPhoto());
    EXPECT_TRUE(named("PersonIcon")->isVisible());
    EXPECT_FALSE(named("Photo")->isVisible());
}

TEST_F(AccountMenuTest, CancelEndsAWaitingSignIn)
{
    holdBrowser = true; // the user never finishes in the browser
    trigger("SignInItem");
    ASSERT_TRUE(pumpUntil([&] { return launches == 1; }));
    EXPECT_TRUE(account->isBusy());
    EXPECT_EQ(shownItems(), QStringList({"Sign in", "Cancel sign in", "Check for updates...", "Settings..."}));
    EXPECT_FALSE(window->findChild<QQuickItem *>(QStringLiteral("SignInItem"))->isEnabled());

    trigger("CancelSignInItem");
    ASSERT_TRUE(pumpUntil([&] { return !account->isBusy(); }));
    EXPECT_FALSE(account->isSignedIn());
    EXPECT_FALSE(account->error());
    EXPECT_EQ(shownItems(), QStringList({"Sign in", "Check for updates...", "Settings..."}));
}

TEST_F(AccountMenuTest, SettingsRaisesTheEventOnce)
{
    trigger("SettingsItem");
    EXPECT_EQ(window->property("settingsClicks").toInt(), 1);
}

TEST(ImageBytesTest, DecodesImagesAndGivesNullForAnythingElse)
{
    ImageBytes *converter = ImageBytes::instance();
    EXPECT_TRUE(converter->convert(QByteArray()).isNull());
    EXPECT_TRUE(converter->convert(QStringLiteral("photo")).isNull());
    EXPECT_TRUE(converter->convert(QVariant()).isNull());
    QByteArray noise(512, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    EXPECT_TRUE(converter->convert(noise).isNull());
    for (const char *format : {"JPEG", "PNG", "BMP"}) {
        const QVariant image = converter->convert(encoded(square(48, Qt::blue), format));
        ASSERT_FALSE(image.isNull()) << format;
        EXPECT_EQ(image.value<QImage>().size(), QSize(48, 48)) << format;
    }
}
