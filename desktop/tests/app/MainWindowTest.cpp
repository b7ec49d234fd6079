#include "AppFixture.h"
#include "support/Contrast.h"

#include <Tarnwick.Shell.Desktop/ViewModels/CommandItemViewModel.h>
#include <Tarnwick.Shell.Desktop/ViewModels/SubscriptionItemViewModel.h>
#include <Tarnwick.Shell.Desktop/terminal/TerminalView.h>
#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/mvvm/MenuKeys.h>
#include <desktop-ui/settings/Theme.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStyleHints>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>

Q_IMPORT_QML_PLUGIN(TarnwickShellDesktopPlugin)

using namespace Tarnwick;
using Test::pumpUntil;
using Test::run;

namespace {

QQuickWindow *shownWindow(const QString &title)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->title() == title)
            return qobject_cast<QQuickWindow *>(window);
    }
    return nullptr;
}

QQuickItem *item(QQuickWindow *window, const char *name)
{
    if (auto *found = window->findChild<QQuickItem *>(QString::fromLatin1(name)))
        return found;
    return window->contentItem()->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// Items by name among the visual children, where delegates live without a QObject parent.
void collect(QQuickItem *root, const QString &name, QList<QQuickItem *> &found)
{
    if (root->objectName() == name)
        found << root;
    for (QQuickItem *child : root->childItems())
        collect(child, name, found);
}

// The visual descendant text item that shows exactly this text, or null.
QQuickItem *textShowing(QQuickItem *root, const QString &text)
{
    if (root->inherits("QQuickText") && root->property("text").toString() == text)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = textShowing(child, text))
            return found;
    return nullptr;
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QPoint centreOf(QQuickItem *item)
{
    return sceneRect(item).center().toPoint();
}

QColor colourOf(QObject *object, const char *name = "color")
{
    return object->property(name).value<QColor>();
}

QQuickItem *backgroundOf(QObject *control)
{
    return control->property("background").value<QQuickItem *>();
}

// The colour a partly transparent colour shows over an opaque one.
QColor over(const QColor &top, double alpha, const QColor &below)
{
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
        float(mix(top.blueF(), below.blueF())));
}

using Test::contrast;

// The entries of a menu that are menu items (not separators).
QList<QQuickItem *> menuItems(QObject *menu)
{
    QList<QQuickItem *> result;
    const int count = menu->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *entry = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i));
        if (entry && entry->inherits("QQuickMenuItem"))
            result << entry;
    }
    return result;
}

// How a menu item looks on its menu: the background it shows and the colours of its texts.
struct ItemLook {
    QColor background;
    QColor text;
    QColor gesture;
};

ItemLook lookOf(QObject *menu, QQuickItem *entry)
{
    const QColor menuBackground = colourOf(backgroundOf(menu));
    QQuickItem *itemBackground = backgroundOf(entry);
    const QColor background = itemBackground
        ? over(colourOf(itemBackground), colourOf(itemBackground).alphaF() * itemBackground->opacity(), menuBackground)
        : menuBackground;
    const auto shown = [&](QQuickItem *text) {
        if (!text)
            return QColor();
        double alpha = colourOf(text).alphaF();
        for (QQuickItem *up = text; up && up != entry->parentItem(); up = up->parentItem())
            alpha *= up->opacity();
        return over(colourOf(text), alpha, background);
    };
    const QString gesture = entry->property("gesture").toString();
    return {background, shown(textShowing(entry, entry->property("text").toString())),
        gesture.isEmpty() ? QColor() : shown(textShowing(entry, gesture))};
}

class MainWindowTest : public Test::MainViewModelTest {
protected:
    void SetUp() override
    {
        MainViewModelTest::SetUp();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        // The offscreen platform turns hover off; the desktop's platforms have it on.
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        Desktop::DialogService::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarnwick/Shell/Desktop/Views/MainWindow.qml")));
        QObject *object
            = component.createWithInitialProperties({{QStringLiteral("viewModel"), QVariant::fromValue(model.get())}});
        ASSERT_TRUE(object) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow *>(object));
        ASSERT_TRUE(window);
        window->show();
        window->requestActivate();
        ASSERT_TRUE(pumpUntil([&] { return window->isExposed() && QGuiApplication::focusWindow() == window.get(); }));
    }

    void TearDown() override
    {
        if (QQuickWindow *question = shownWindow(QStringLiteral("Tarnwick")))
            question->close();
        window.reset();
        Desktop::Theme::instance()->setVariant(Desktop::ThemeVariant::Default);
        MainViewModelTest::TearDown();
    }

    QQuickItem *menuBarItem(int index)
    {
        QQuickItem *bar = item(window.get(), "MenuBar");
        QQuickItem *entry = nullptr;
        if (bar)
            QMetaObject::invokeMethod(bar, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
        return entry;
    }

    void click(QQuickItem *target)
    {
        QTest::mouseMove(window.get(), centreOf(target));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(target));
    }

    // Opens a menu of the menu bar with a click, as a user does.
    QObject *openMenu(int index)
    {
        QQuickItem *entry = menuBarItem(index);
        if (!entry)
            return nullptr;
        QObject *menu = entry->property("menu").value<QObject *>();
        click(entry);
        return pumpUntil([&] { return menu->property("opened").toBool(); }) ? menu : nullptr;
    }

    QObject *openTerminalMenu()
    {
        QQuickItem *terminal = item(window.get(), "Terminal");
        QObject *menu = terminal ? terminal->property("contextMenu").value<QObject *>() : nullptr;
        if (!menu)
            return nullptr;
        QMetaObject::invokeMethod(menu, "open");
        return pumpUntil([&] { return menu->property("opened").toBool(); }) ? menu : nullptr;
    }

    // Closes a menu with the pointer away from the menu bar.
    void closeMenu(QObject *menu)
    {
        QTest::mouseMove(window.get(), QPoint(window->width() - 4, window->height() - 4));
        QMetaObject::invokeMethod(menu, "close");
        pumpUntil([&] { return !menu->property("visible").toBool(); });
    }

    // The tab headers in the strip, left to right.
    QList<QQuickItem *> tabHeaders()
    {
        QList<QQuickItem *> result;
        QQuickItem *strip = item(window.get(), "TabStrip");
        const int count = strip ? strip->property("count").toInt() : 0;
        for (int i = 0; i < count; ++i) {
            QQuickItem *header = nullptr;
            QMetaObject::invokeMethod(strip, "itemAt", Q_RETURN_ARG(QQuickItem *, header), Q_ARG(int, i));
            if (header)
                result << header;
        }
        return result;
    }

    // Answers the shown question by its button.
    void answer(const char *button)
    {
        QQuickWindow *question = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (question = shownWindow(QStringLiteral("Tarnwick"))) != nullptr; }));
        QQuickItem *buttonItem = item(question, button);
        ASSERT_TRUE(buttonItem);
        QMetaObject::invokeMethod(buttonItem, "clicked");
    }

    // Signs in with the fake Resource Manager listing these subscriptions (JSON items); true once the
    // side column shows that many rows.
    bool signInWith(const QByteArray &items, int count);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(MainWindowTest, TheWelcomePanelShowsExactlyWhileThereIsNoTab)
{
    EXPECT_EQ(window->title(), QStringLiteral("Tarnwick Shell"));
    EXPECT_EQ(window->width(), 1280);
    EXPECT_EQ(window->height(), 800);
    QQuickItem *welcome = item(window.get(), "WelcomePanel");
    QQuickItem *tabs = item(window.get(), "TabArea");
    ASSERT_TRUE(welcome && tabs);
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(tabs->isVisible());

    showOpen(QStringLiteral("A"));
    EXPECT_FALSE(welcome->isVisible());
    EXPECT_TRUE(tabs->isVisible());

    run(model->closeAllAsync());
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_FALSE(tabs->isVisible());
}

TEST_F(MainWindowTest, TheSignInHintShowsInTheSideColumn)
{
    QQuickItem *error = item(window.get(), "ErrorText");
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isVisible());
    run(model->openBashCommand()->executeAsync());
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(),
        QStringLiteral("Sign in with the account button at the top right, then open Cloud Shell again."));
}

TEST_F(MainWindowTest, ATabsCloseButtonClosesItsOwnTabSelectedOrNot)
{
    showOpen(QStringLiteral("A"));
    showOpen(QStringLiteral("B"));
    QList<QQuickItem *> buttons;
    ASSERT_TRUE(pumpUntil([&] {
        buttons.clear();
        QQuickItem *root = window->contentItem();
        collect(root->parentItem() ? root->parentItem() : root, QStringLiteral("CloseTabButton"), buttons);
        return buttons.size() == 2;
    }));
    std::sort(buttons.begin(), buttons.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
    QMetaObject::invokeMethod(buttons.first(), "clicked"); // A, while B is selected
    ASSERT_TRUE(pumpUntil([&] { return model->tabs()->count() == 1; }));
    EXPECT_EQ(dialogs->questions, QStringList {QStringLiteral("Close A?")});
    EXPECT_EQ(model->tabs()->at(0)->title(), QStringLiteral("B"));
    EXPECT_EQ(model->selectedTab()->title(), QStringLiteral("B"));
}

TEST_F(MainWindowTest, ClosingWithoutAnOpenTabNeedsNoQuestion)
{
    auto connection = std::make_shared<Tarnwick::Test::FakeConnection>();
    connections << connection;
    run(model->showAsync(makeTab(QStringLiteral("Ended"), connection)));
    connection->done.trySetResult();
    ASSERT_TRUE(pumpUntil([&] { return model->selectedTab()->hasEnded(); }));

    window->close();
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(shownWindow(QStringLiteral("Tarnwick")), nullptr);
}

TEST_F(MainWindowTest, ClosingWithAnOpenTabAsksAndYesClosesEveryTabThenTheWindow)
{
    showOpen(QStringLiteral("A"));
    showOpen(QStringLiteral("B"), Shell::ShellKind::Bash);

    window->close();
    answer("NoButton");
    ASSERT_TRUE(pumpUntil([&] { return shownWindow(QStringLiteral("Tarnwick")) == nullptr; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(model->tabs()->count(), 2);

    window->close();
    QQuickWindow *question = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return (question = shownWindow(QStringLiteral("Tarnwick"))) != nullptr; }));
    EXPECT_EQ(item(question, "QuestionText")->property("text").toString(), QStringLiteral("Close Tarnwick Shell?"));
    EXPECT_EQ(item(question, "DetailText")->property("text").toString(),
        QStringLiteral("Your Cloud Shell tabs close, and anything running in them stops. Files in your clouddrive are "
                       "kept."));
    answer("YesButton");
    EXPECT_TRUE(pumpUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(model->tabs()->count(), 0);
    EXPECT_EQ(connections.at(0)->disposed, 1);
    EXPECT_EQ(connections.at(1)->disposed, 1);
}

// Rows of a side-column list as they stand now, top first.
QList<QQuickItem *> rows(QQuickWindow *window, const QString &name)
{
    QList<QQuickItem *> found;
    QQuickItem *root = window->contentItem();
    collect(root->parentItem() ? root->parentItem() : root, name, found);
    found.removeIf([](QQuickItem *row) { return !row->isVisible(); });
    std::sort(found.begin(), found.end(),
        [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
    return found;
}

TEST_F(MainWindowTest, TheSideColumnListsSubscriptionsAndSavedCommands)
{
    run(model->loadSubscriptionsAsync());
    QQuickItem *note = item(window.get(), "SubscriptionsNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(), QStringLiteral("Sign in to see your subscriptions."));
    EXPECT_FALSE(item(window.get(), "SubscriptionList")->isVisible());
    EXPECT_TRUE(item(window.get(), "CommandsEmpty")->isVisible());
    EXPECT_FALSE(item(window.get(), "CommandList")->isVisible());

    signIn->signedIn = true;
    signIn->remembered = Core::SignInAccount {QStringLiteral("ada@example.com"), std::nullopt};
    resourceManager.enqueue(Tarnwick::Test::FakeResponse(200,
        R"({"value":[{"subscriptionId":"id-1","displayName":"Dev","state":"Enabled"},)"
        R"({"subscriptionId":"id-2","displayName":"Old","state":"Disabled"}]})"));
    run(account->refreshAsync());
    ASSERT_TRUE(pumpUntil([&] { return rows(window.get(), QStringLiteral("SubscriptionRow")).size() == 2; }));
    EXPECT_FALSE(note->isVisible());

    windows->answer = Shell::SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")};
    run(model->addCommandAsync());
    ASSERT_TRUE(pumpUntil([&] { return rows(window.get(), QStringLiteral("CommandRow")).size() == 1; }));
    EXPECT_FALSE(item(window.get(), "CommandsEmpty")->isVisible());
    const QList<QQuickItem *> commandRows = rows(window.get(), QStringLiteral("CommandRow"));
    EXPECT_TRUE(commandRows.first()->property("highlighted").toBool());
}

// Text items among an item's visual descendants.
QList<QQuickItem *> textsIn(QQuickItem *root)
{
    QList<QQuickItem *> found;
    if (root->inherits("QQuickText"))
        found << root;
    for (QQuickItem *child : root->childItems())
        found << textsIn(child);
    return found;
}

bool MainWindowTest::signInWith(const QByteArray &items, int count)
{
    signIn->signedIn = true;
    signIn->remembered = Core::SignInAccount {QStringLiteral("ada@example.com"), std::nullopt};
    resourceManager.enqueue(Tarnwick::Test::FakeResponse(200, R"({"value":[)" + items + "]}"));
    run(account->refreshAsync());
    return pumpUntil([&] { return rows(window.get(), QStringLiteral("SubscriptionRow")).size() == count; });
}

const QByteArray threeSubscriptions = R"({"subscriptionId":"id-1","displayName":"Dev","state":"Enabled"},)"
                                     R"({"subscriptionId":"id-2","displayName":"Test","state":"Enabled"},)"
                                     R"({"subscriptionId":"id-3","displayName":"Prod","state":"Enabled"})";

// The scroll bar a list carries, or null.
QQuickItem *scrollBarOf(QQuickItem *list)
{
    for (QQuickItem *child : list->childItems())
        if (child->inherits("QQuickScrollBar"))
            return child;
    return nullptr;
}

TEST_F(MainWindowTest, TheSideColumnGivesTheSpareHeightToItsTwoListsAtEverySize)
{
    ASSERT_TRUE(signInWith(threeSubscriptions, 3));

    const struct {
        int width;
        int height;
    } sizes[] = {{1280, 800}, {1000, 600}};
    for (const auto &size : sizes) {
        SCOPED_TRACE(size.height);
        window->resize(size.width, size.height);
        ASSERT_TRUE(pumpUntil([&] { return window->height() == size.height; }));
        QCoreApplication::processEvents();
        QQuickItem *local = item(window.get(), "SideLocalButton");
        QQuickItem *heading = textShowing(window->contentItem(), QStringLiteral("SUBSCRIPTIONS"));
        QQuickItem *subscriptions = item(window.get(), "SubscriptionList");
        QQuickItem *commands = item(window.get(), "CommandList");
        QQuickItem *add = item(window.get(), "EmptyAddCommandButton");
        QQuickItem *bar = item(window.get(), "StatusBar");
        ASSERT_TRUE(local && heading && subscriptions && commands && add && bar);

        // 300 wide with its 12-pixel margins; the tab area starts where it ends.
        EXPECT_EQ(sceneRect(local).left(), 12);
        EXPECT_EQ(sceneRect(local).right(), 300 - 12);
        // The rows above the lists take what their content needs.
        EXPECT_LE(sceneRect(heading).top() - sceneRect(local).bottom(), 24) << "height wasted under the buttons";
        // The lists share the rest equally, down to the column's bottom margin.
        EXPECT_NEAR(subscriptions->height(), commands->height(), 2);
        EXPECT_NEAR(sceneRect(commands).bottom(), sceneRect(bar).top() - 12, 1);
        for (QQuickItem *row : rows(window.get(), QStringLiteral("SubscriptionRow")))
            EXPECT_LE(sceneRect(row).bottom(), sceneRect(subscriptions).bottom()) << "a subscription row is cut";
        EXPECT_TRUE(add->isVisible());
        EXPECT_LE(sceneRect(add).bottom(), sceneRect(bar).top()) << "Add command... is under the status bar";
    }
}

TEST_F(MainWindowTest, TheSavedCommandListShowsAScrollBarWhenItsRowsOverflow)
{
    for (int i = 0; i < 30; ++i) {
        windows->answer = Shell::SavedCommand {QString(), QStringLiteral("echo %1").arg(i, 2, 10, QLatin1Char('0'))};
        run(model->addCommandAsync());
    }
    QQuickItem *list = item(window.get(), "CommandList");
    ASSERT_TRUE(list);
    ASSERT_TRUE(pumpUntil([&] { return list->property("contentHeight").toDouble() > list->height(); }));
    QQuickItem *bar = scrollBarOf(list);
    ASSERT_TRUE(bar);
    QQuickItem *handle = bar->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(handle);
    EXPECT_TRUE(pumpUntil([&] { return bar->isVisible() && handle->isVisible() && handle->opacity() == 1.0; }))
        << "no scroll bar on show";
    // The rows end where the bar begins.
    for (QQuickItem *row : rows(window.get(), QStringLiteral("CommandRow")))
        EXPECT_LE(sceneRect(row).right(), sceneRect(bar).left() + 0.5);
}

TEST_F(MainWindowTest, TheSubscriptionsNoteSitsAboveTheRowsAndNeverCoversThem)
{
    ASSERT_TRUE(signInWith(threeSubscriptions, 3));
    QQuickItem *note = item(window.get(), "SubscriptionsNote");
    QQuickItem *list = item(window.get(), "SubscriptionList");
    ASSERT_TRUE(note && list);

    const auto check = [&](const QString &text) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(pumpUntil([&] { return note->isVisible() && note->property("text").toString().startsWith(text); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(list->isVisible());
        const QRectF noteRect = sceneRect(note);
        const QRectF listRect = sceneRect(list);
        int onShow = 0;
        for (QQuickItem *row : rows(window.get(), QStringLiteral("SubscriptionRow"))) {
            const QRectF shown = sceneRect(row).intersected(listRect);
            if (shown.isEmpty())
                continue;
            ++onShow;
            EXPECT_FALSE(shown.intersects(noteRect)) << "the note covers a row";
        }
        EXPECT_GE(onShow, 1);
    };

    // A refresh still reading, then one the service refuses.
    QMetaObject::invokeMethod(model->refreshSubscriptionsCommand(), "execute");
    ASSERT_TRUE(pumpUntil([&] { return resourceManager.pendingCount() == 1; }));
    check(QStringLiteral("Reading your subscriptions..."));
    resourceManager.takePending()->respond(Tarnwick::Test::FakeResponse(403,
        R"({"error":{"code":"AuthorizationFailed","message":"The client does not have authorization to perform )"
        R"(action Microsoft.Resources/subscriptions/read over scope /subscriptions, or the scope is invalid."}})"));
    check(QStringLiteral("Could not read your subscriptions: "));
    EXPECT_EQ(model->subscriptions()->count(), 3);
}

TEST_F(MainWindowTest, ASubscriptionWithLineBreaksAndControlsShowsOnOneLineAndSoDoesTheStatusBar)
{
    ASSERT_TRUE(signInWith(R"({"subscriptionId":"id-1\r\nid-2\u0007","displayName":"Dev\nOps\u001b[31m\u0085 and a )"
                           R"(name far too long for the side column to hold","state":"Enabled"})",
        1));
    const QList<QQuickItem *> found = rows(window.get(), QStringLiteral("SubscriptionRow"));
    QCoreApplication::processEvents();
    const auto oneLine = [](QQuickItem *text) {
        const QString shown = text->property("text").toString();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_EQ(text->property("lineCount").toInt(), 1);
        for (const char32_t c : shown.toUcs4()) {
            const auto category = QChar::category(c);
            EXPECT_TRUE(category != QChar::Other_Control && category != QChar::Separator_Line
                && category != QChar::Separator_Paragraph)
                << "U+" << std::hex << unsigned(c);
        }
    };
    const QList<QQuickItem *> texts = textsIn(found.first());
    ASSERT_EQ(texts.size(), 2);
    for (QQuickItem *text : texts)
        oneLine(text);
    EXPECT_TRUE(texts.first()->property("truncated").toBool()) << "the long name is not cut with an ellipsis";

    // Its name in the status bar's message keeps the bar one line high.
    QQuickItem *bar = item(window.get(), "StatusBar");
    QQuickItem *message = item(window.get(), "MessageText");
    ASSERT_TRUE(bar && message);
    const double height = bar->height();
    showOpen(QStringLiteral("A"));
    model->setSelectedSubscription(
        qobject_cast<Shell::Desktop::ViewModels::SubscriptionItemViewModel *>(model->subscriptions()->at(0)));
    model->useSubscription();
    ASSERT_TRUE(pumpUntil([&] { return message->property("text").toString().contains(QStringLiteral("is now")); }));
    QCoreApplication::processEvents();
    oneLine(message);
    EXPECT_EQ(bar->height(), height);
}

TEST_F(MainWindowTest, ADoubleClickPastesTheCommandAndTheMenuKeysRunAndAdd)
{
    Desktop::MenuKeys::add(window.get());
    windows->answer = Shell::SavedCommand {QString(), QStringLiteral("echo hi")};
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return model->commands()->count() == 1; }));
    EXPECT_EQ(windows->headings, QStringList {QStringLiteral("Add command")});

    showOpen(QStringLiteral("Terminal (bash)"));
    model->setSelectedCommand(nullptr);
    QList<QQuickItem *> commandRows;
    ASSERT_TRUE(pumpUntil([&] { return (commandRows = rows(window.get(), QStringLiteral("CommandRow"))).size() == 1; }));
    QTest::mouseDClick(window.get(), Qt::LeftButton, {}, centreOf(commandRows.first()));
    ASSERT_TRUE(pumpUntil([&] { return !connections.last()->typed.isEmpty(); }));
    EXPECT_EQ(connections.last()->typed, QStringLiteral("echo hi")); // pasted, not run
    ASSERT_TRUE(pumpUntil([&] { return item(window.get(), "Terminal")->hasActiveFocus(); }));

    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(pumpUntil([&] { return connections.last()->typed == QStringLiteral("echo hiecho hi\r"); }));
}

TEST_F(MainWindowTest, DeleteOnTheListAsksBeforeRemoving)
{
    windows->answer = Shell::SavedCommand {QStringLiteral("Groups"), QStringLiteral("az group list")};
    run(model->addCommandAsync());
    QList<QQuickItem *> commandRows;
    ASSERT_TRUE(pumpUntil([&] { return (commandRows = rows(window.get(), QStringLiteral("CommandRow"))).size() == 1; }));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(commandRows.first()));
    ASSERT_TRUE(pumpUntil([&] { return item(window.get(), "CommandList")->hasActiveFocus(); }));

    dialogs->answer = false;
    QTest::keyClick(window.get(), Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil([&] { return dialogs->questions.size() == 1; }));
    EXPECT_EQ(dialogs->questions.first(), QStringLiteral("Remove Groups?"));
    EXPECT_EQ(model->commands()->count(), 1);

    dialogs->answer = true;
    QTest::keyClick(window.get(), Qt::Key_Delete);
    ASSERT_TRUE(pumpUntil([&] { return model->commands()->count() == 0; }));
    EXPECT_TRUE(commandStore->commands().isEmpty());
}

TEST_F(MainWindowTest, MenusAreAsWideAsTheirWidestItemWithTheGesturesInOneColumn)
{
    showOpen(QStringLiteral("A"));
    const auto check = [&](QObject *menu, const char *which) {
        SCOPED_TRACE(which);
        ASSERT_TRUE(menu);
        QQuickItem *list = menu->property("contentItem").value<QQuickItem *>();
        ASSERT_TRUE(list);
        QList<double> gestureColumns;
        double widest = 0;
        for (QQuickItem *entry : menuItems(menu)) {
            const QString text = entry->property("text").toString();
            SCOPED_TRACE(text.toStdString());
            const double right = list->width() - entry->property("rightPadding").toDouble();
            QQuickItem *label = textShowing(entry, text);
            ASSERT_TRUE(label);
            const QRectF labelRect = label->mapRectToItem(list, QRectF(0, 0, label->implicitWidth(), label->height()));
            EXPECT_GE(label->width() + 0.5, label->implicitWidth()) << "cut short";
            EXPECT_LE(labelRect.right(), right + 0.5);
            widest = std::max(widest, labelRect.right());
            const QString gesture = entry->property("gesture").toString();
            if (gesture.isEmpty())
                continue;
            QQuickItem *keys = textShowing(entry, gesture);
            ASSERT_TRUE(keys);
            const QRectF keysRect = keys->mapRectToItem(list, QRectF(0, 0, keys->implicitWidth(), keys->height()));
            EXPECT_GE(keysRect.left(), labelRect.right() + 12);
            EXPECT_LE(keysRect.right(), right + 0.5);
            widest = std::max(widest, keysRect.right());
            gestureColumns << keysRect.left();
        }
        for (double column : gestureColumns)
            EXPECT_NEAR(column, gestureColumns.first(), 0.5) << "gestures out of line";
        // No wider than its widest item needs, beyond the style's least width.
        EXPECT_LE(list->width(), std::max(200.0, widest + 2 * 12 + 1));
        closeMenu(menu);
    };
    check(openMenu(0), "File");
    check(openMenu(1), "Edit");
    check(openTerminalMenu(), "terminal");
}

TEST_F(MainWindowTest, MenuTextFollowsTheThemeAndADisabledItemReadsAsDisabledText)
{
    for (const auto variant : {Desktop::ThemeVariant::Light, Desktop::ThemeVariant::Dark}) {
        SCOPED_TRACE(variant == Desktop::ThemeVariant::Dark ? "dark" : "light");
        Desktop::Theme::instance()->setVariant(variant);
        QObject *file = openMenu(0);
        ASSERT_TRUE(file);
        const QList<QQuickItem *> items = menuItems(file);
        ASSERT_GE(items.size(), 5);
        QQuickItem *closeTab = items.at(4);
        ASSERT_EQ(closeTab->property("text").toString(), QStringLiteral("Close tab"));
        ASSERT_FALSE(closeTab->isEnabled()); // no tab
        const ItemLook enabled = lookOf(file, items.at(0));
        const ItemLook disabled = lookOf(file, closeTab);
        EXPECT_GE(contrast(enabled.text, enabled.background), 7.0);
        EXPECT_GE(contrast(enabled.gesture, enabled.background), 3.0);
        // Disabled: the row looks like the others, its text dimmer than theirs but still there.
        EXPECT_LT(contrast(disabled.background, enabled.background), 1.05);
        EXPECT_LT(contrast(disabled.text, disabled.background), contrast(enabled.text, enabled.background) / 1.5);
        EXPECT_GE(contrast(disabled.text, disabled.background), 1.8);
        closeMenu(file);

        QObject *terminal = openTerminalMenu();
        ASSERT_TRUE(terminal);
        for (QQuickItem *entry : menuItems(terminal)) {
            SCOPED_TRACE(entry->property("text").toString().toStdString());
            const ItemLook look = lookOf(terminal, entry);
            EXPECT_GE(contrast(look.text, look.background), 7.0);
        }
        closeMenu(terminal);
    }
}

TEST_F(MainWindowTest, ATabsCloseButtonShowsItsOwnToolTip)
{
    showOpen(QStringLiteral("A"));
    QList<QQuickItem *> headers;
    ASSERT_TRUE(pumpUntil([&] { return (headers = tabHeaders()).size() == 1; }));
    QQuickItem *header = headers.first();
    QList<QQuickItem *> buttons;
    collect(header, QStringLiteral("CloseTabButton"), buttons);
    ASSERT_EQ(buttons.size(), 1);
    QObject *tip = nullptr;
    const auto shownTip = [&] {
        for (QObject *candidate : engine.findChildren<QObject *>())
            if (candidate->inherits("QQuickToolTip") && candidate->property("visible").toBool())
                tip = candidate;
        return tip != nullptr;
    };

    QTest::mouseMove(window.get(), sceneRect(header).topLeft().toPoint() + QPoint(14, int(header->height() / 2)));
    ASSERT_TRUE(pumpUntil(shownTip));
    EXPECT_EQ(tip->property("text").toString(), model->tabs()->at(0)->stateText());

    // Straight onto the button from outside the header, as a pointer usually comes.
    QTest::mouseMove(window.get(), QPoint(window->width() - 4, window->height() - 4));
    ASSERT_TRUE(pumpUntil([&] { return !tip->property("visible").toBool(); }));
    QTest::mouseMove(window.get(), centreOf(buttons.first()));
    EXPECT_TRUE(pumpUntil([&] {
        return shownTip() && tip->property("text").toString() == QStringLiteral("Close this tab (Ctrl+Shift+W)");
    })) << tip->property("text").toString().toStdString();
}

TEST_F(MainWindowTest, AClickOnTheMenuBarAfterEscapeOpensTheMenu)
{
    QObject *file = openMenu(0);
    ASSERT_TRUE(file);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !file->property("visible").toBool(); }));

    click(menuBarItem(0));
    EXPECT_TRUE(pumpUntil([&] { return file->property("opened").toBool(); }, 2000)) << "the click was swallowed";

    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(pumpUntil([&] { return !file->property("visible").toBool(); }));
    QObject *edit = menuBarItem(1)->property("menu").value<QObject *>();
    click(menuBarItem(1));
    EXPECT_TRUE(pumpUntil([&] { return edit->property("opened").toBool(); }, 2000)) << "the click was swallowed";
    EXPECT_FALSE(file->property("visible").toBool());

    // A second click on its title still closes an open menu.
    click(menuBarItem(1));
    EXPECT_TRUE(pumpUntil([&] { return !edit->property("visible").toBool(); }, 2000));

    // The same after an item chosen with the keys (Copy, with no terminal on show).
    click(menuBarItem(1));
    ASSERT_TRUE(pumpUntil([&] { return edit->property("opened").toBool(); }, 2000));
    QTest::keyClick(window.get(), Qt::Key_Down);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(pumpUntil([&] { return !edit->property("visible").toBool(); }));
    click(menuBarItem(1));
    EXPECT_TRUE(pumpUntil([&] { return edit->property("opened").toBool(); }, 2000)) << "the click was swallowed";
}

TEST_F(MainWindowTest, ManyTabsKeepToTheStripAndEachStaysReachable)
{
    window->resize(1000, 600);
    for (int i = 0; i < 5; ++i)
        showOpen(QStringLiteral("Terminal (bash)"));
    QList<QQuickItem *> headers;
    ASSERT_TRUE(pumpUntil([&] { return (headers = tabHeaders()).size() == 5; }));
    QQuickItem *strip = item(window.get(), "TabStrip");
    QQuickItem *side = item(window.get(), "SideBashButton");
    ASSERT_TRUE(strip && side);
    QCoreApplication::processEvents();
    const QRectF stripRect = sceneRect(strip);
    EXPECT_GT(stripRect.left(), sceneRect(side).right());
    EXPECT_LE(stripRect.right(), window->width());

    for (int i = 0; i < headers.size(); ++i) {
        SCOPED_TRACE(i);
        const QRectF headerRect = sceneRect(headers.at(i));
        EXPECT_GE(headerRect.left(), stripRect.left() - 0.5);
        EXPECT_LE(headerRect.right(), stripRect.right() + 0.5);
        QList<QQuickItem *> buttons;
        collect(headers.at(i), QStringLiteral("CloseTabButton"), buttons);
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_TRUE(headerRect.contains(sceneRect(buttons.first()))) << "its close button is cut off";
    }
    // A click on each header shows its tab.
    for (int i = 0; i < headers.size(); ++i) {
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, sceneRect(headers.at(i)).topLeft().toPoint() + QPoint(16, 10));
        EXPECT_TRUE(pumpUntil([&] { return model->selectedTab() == model->tabs()->at(i); }, 2000)) << i;
    }
}

TEST_F(MainWindowTest, BesideAWideAssistantTheWelcomeButtonsStayWholeBetweenTheSideColumnAndTheDock)
{
    model->setShowAssistant(true);
    QQuickItem *dock = item(window.get(), "AssistantDock");
    QQuickItem *side = item(window.get(), "SideBashButton");
    ASSERT_TRUE(dock && side);
    dock->setProperty("dockWidth", 500);
    ASSERT_TRUE(pumpUntil([&] { return sceneRect(dock).left() == window->width() - 500; }));
    QCoreApplication::processEvents();
    QQuickItem *panel = item(window.get(), "WelcomePanel");
    ASSERT_TRUE(panel);
    for (const char *name : {"WelcomeBashButton", "WelcomePowerShellButton", "WelcomeLocalButton"}) {
        SCOPED_TRACE(name);
        QQuickItem *button = item(window.get(), name);
        ASSERT_TRUE(button);
        const QRectF rect = sceneRect(button);
        EXPECT_GT(rect.left(), sceneRect(side).right());
        EXPECT_LE(rect.right(), sceneRect(dock).left());
        EXPECT_GE(button->width() + 0.5, button->implicitWidth()) << "squeezed";
        // Not in one row there: each centred, none left at the panel's left edge.
        EXPECT_NEAR(rect.center().x(), sceneRect(panel).center().x(), 1.0);
    }
}

TEST_F(MainWindowTest, TabHeadersUseTheirOwnTextSizeHeightAndPadding)
{
    showOpen(QStringLiteral("A"));
    QList<QQuickItem *> headers;
    ASSERT_TRUE(pumpUntil([&] { return (headers = tabHeaders()).size() == 1; }));
    QQuickItem *header = headers.first();
    QQuickItem *title = textShowing(header, QStringLiteral("A"));
    ASSERT_TRUE(title);
    QCoreApplication::processEvents();
    EXPECT_EQ(title->property("font").value<QFont>().pixelSize(), 16);
    EXPECT_EQ(header->height(), 40);
    EXPECT_EQ(title->mapToItem(header, QPointF()).x(), 12);
    // The strip is as high as its headers, with the terminal right under them.
    QQuickItem *strip = item(window.get(), "TabStrip");
    QQuickItem *terminal = item(window.get(), "Terminal");
    ASSERT_TRUE(strip && terminal);
    EXPECT_EQ(strip->height(), 40);
    EXPECT_EQ(sceneRect(terminal).top(), sceneRect(header).bottom());
}

// The shell of a new tab starts at the grid its view shows once laid out, and is not resized at once.
TEST_F(MainWindowTest, ANewTabsShellStartsAtTheSizeItsViewKeeps)
{
    for (const QSize size : {QSize(1280, 800), QSize(1000, 600)}) {
        SCOPED_TRACE(size.height());
        window->resize(size);
        ASSERT_TRUE(pumpUntil([&] { return window->contentItem()->size() == QSizeF(size); }));
        window->grabWindow(); // the window as the user sees it before the click
        auto *tab = showOpen(QStringLiteral("Cloud Shell (Bash)"));
        auto connection = connections.last();
        ASSERT_TRUE(pumpUntil([&] { return tabHeaders().size() == 1; }));
        QQuickItem *terminal = item(window.get(), "Terminal");
        QQuickItem *strip = item(window.get(), "TabStrip");
        ASSERT_TRUE(terminal && strip);
        // A frame lays everything out; a resize it caused would reach the connection at once.
        window->grabWindow();
        QCoreApplication::processEvents();

        const QSize shown = Shell::Desktop::Views::TerminalView::gridSize(terminal->size(),
            terminal->property("cellWidth").toDouble(), terminal->property("cellHeight").toDouble());
        ASSERT_TRUE(connection->opened);
        EXPECT_EQ(*connection->opened, shown);
        EXPECT_EQ(connection->resizes, QList<QSize>());
        EXPECT_EQ(QSize(tab->tab()->screen()->columns(), tab->tab()->screen()->rows()), shown);
        run(model->closeAllAsync());
        ASSERT_TRUE(pumpUntil([&] { return tabHeaders().isEmpty(); }));
    }
}

TEST_F(MainWindowTest, TheWindowHasTheProgramsIcon)
{
    const QIcon icon = window->icon();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(32).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(16, 16).alpha(), 255);
}

} // namespace
