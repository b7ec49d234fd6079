#include "QuickSupport.h"

#include <desktop-ui/assistant/AssistantImageViewModel.h>
#include <desktop-ui/assistant/AssistantViewModel.h>
#include <desktop-ui/settings/Theme.h>
#include <support/EventLoop.h>
#include <support/FakeAnthropic.h>

#include <QBuffer>
#include <QMimeData>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest/QTest>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using namespace Tarnwick::Assistant;
namespace TT = Tarnwick::Test;
using TT::pumpUntil;

namespace {

const QByteArray PanelWindow = R"(
import QtQuick
import Tarnwick.Desktop
ThemedWindow {
    width: 500; height: 700
    AssistantPanel { objectName: "Panel"; anchors.fill: parent }
}
)";

// A conversation set up against the fake provider, one tool that changes something.
struct Conversation {
    TT::FakeAnthropic fake;
    QTemporaryDir folder;
    std::shared_ptr<TT::MemorySecrets> secrets = std::make_shared<TT::MemorySecrets>();
    std::shared_ptr<AssistantService> service = std::make_shared<AssistantService>(
        AssistantSettingsStore(folder.filePath("assistant.json")), AssistantSecrets(secrets));
    AssistantViewModel assistant {service, [] { return AssistantContext {}; }, nullptr,
        AssistantActions {makeList<AssistantAction>({{"run_command", "Runs a command.",
                              R"({"type":"object","properties":{"command":{"type":"string"}}})", true}}),
            [](AssistantCall, std::stop_token) -> QCoro::Task<QString> { co_return QStringLiteral("done"); }}};

    Conversation()
    {
        fake.setUp(service->settingsStore(), *secrets);
        assistant.refresh();
    }
};

struct PanelWindowUnderTest {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *panel = nullptr;
    QQuickItem *conversation = nullptr;

    explicit PanelWindowUnderTest(AssistantViewModel &assistant)
    {
        window.reset(TT::makeWindow(engine, PanelWindow));
        panel = TT::findItem(window.get(), "Panel");
        panel->setProperty("viewModel", QVariant::fromValue(&assistant));
        conversation = TT::findItem(window.get(), "Conversation");
        window->show();
        EXPECT_TRUE(pumpUntil([&] { return window->isExposed(); }));
    }

    // Typed into the question box and sent with Ctrl+Enter, as a user does.
    void ask(AssistantViewModel &assistant, const QString &question)
    {
        TT::findItem(window.get(), "Question")->forceActiveFocus();
        for (const QChar c : question)
            QTest::keyClick(window.get(), c.toLatin1());
        QTest::keyClick(window.get(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(assistant.isBusy());
    }

    QList<QQuickItem *> bubbles() const
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->isVisible() && item->property("message").value<QObject *>())
                found << item;
            else
                for (QQuickItem *child : item->childItems())
                    walk(child);
        };
        walk(conversation);
        return found;
    }

    // Where an item sits in the conversation's view: 0 is its top, conversation->height() its bottom.
    QRectF inView(QQuickItem *item) const { return item->mapRectToItem(conversation, item->boundingRect()); }
    bool wholeInView(QQuickItem *item) const
    {
        const QRectF r = inView(item);
        return r.top() >= -0.5 && r.bottom() <= conversation->height() + 0.5;
    }

    // Until the frames after a change are laid out and drawn.
    void settle()
    {
        for (int frame = 0; frame < 3; ++frame) {
            bool swapped = false;
            auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
            window->update();
            EXPECT_TRUE(pumpUntil([&] { return swapped; }));
            QObject::disconnect(connection);
        }
    }
};

// The visual descendants of an item with this object name, in tree order.
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

QQuickItem *childNamed(QQuickItem *root, const QString &name)
{
    const auto found = itemsNamed(root, name);
    return found.isEmpty() ? nullptr : found.first();
}

// The last prose text of a panel showing `code`: its span is in the monospace font on a background
// that reads well under the text.
void expectInlineCode(QQuickItem *conversation, const QString &code)
{
    QQuickItem *prose = nullptr;
    for (QQuickItem *item : itemsNamed(conversation, "ProseText"))
        if (item->isVisible() && item->property("text").toString().contains(code))
            prose = item;
    ASSERT_TRUE(prose);
    QTextDocument *document = prose->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    const int at = int(document->toPlainText().indexOf(code));
    ASSERT_GE(at, 0);
    QTextCursor cursor(document);
    cursor.setPosition(at + 1);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_TRUE(format.fontFamilies().toStringList().contains(Theme::instance()->monoFamily()));
    ASSERT_TRUE(format.background().style() != Qt::NoBrush);
    EXPECT_GE(TT::contrast(format.background().color(), prose->property("color").value<QColor>()), 4.5)
        << format.background().color().name().toStdString();
    cursor.setPosition(1);
    EXPECT_FALSE(cursor.charFormat().fontFamilies().toStringList().contains(Theme::instance()->monoFamily()));
}

} // namespace

TEST(AssistantPanelConversation, NewBubblesComeIntoViewAndInlineCodeKeepsItsStyleInBothThemes)
{
    const ThemeVariant before = Theme::instance()->variant();
    for (const ThemeVariant variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
        SCOPED_TRACE(variant == ThemeVariant::Dark ? "Dark" : "Light");
        Theme::instance()->setVariant(variant);
        Conversation c;
        PanelWindowUnderTest p(c.assistant);

        QStringList lines;
        for (int i = 1; i <= 25; ++i)
            lines << QStringLiteral("Line %1 of a long answer.").arg(i);
        c.fake.answer(TT::FakeAnthropic::textBody({lines.join('\n')}));
        p.ask(c.assistant, "long");
        ASSERT_TRUE(pumpUntil([&] { return !c.assistant.isBusy(); }));
        p.settle();

        // Arrives in one piece, so its block is made with its final text.
        c.fake.answer(TT::FakeAnthropic::textBody({"Use `az login` now."}));
        p.ask(c.assistant, "short");
        ASSERT_TRUE(pumpUntil([&] { return !c.assistant.isBusy(); }));
        p.settle();
        auto bubbles = p.bubbles();
        ASSERT_EQ(bubbles.size(), 4);
        EXPECT_TRUE(p.wholeInView(bubbles[2])) << p.inView(bubbles[2]).top() << " in " << p.conversation->height();
        EXPECT_GE(p.inView(bubbles[3]).top(), 0);
        EXPECT_LT(p.inView(bubbles[3]).bottom(), p.conversation->height() + 12);
        expectInlineCode(p.conversation, "az login");

        // An action that waits: its Run button is in view; after it, the final answer is.
        c.fake.answer(TT::FakeAnthropic::callBody("", {{"c1", "run_command", R"({"command":"az group list"})"}}));
        p.ask(c.assistant, "act");
        ASSERT_TRUE(pumpUntil([&] { return c.assistant.pending() != nullptr; }));
        p.settle();
        auto *run = childNamed(p.bubbles().last(), "RunButton");
        ASSERT_TRUE(run && run->isVisible());
        EXPECT_TRUE(p.wholeInView(run)) << p.inView(run).top() << " in " << p.conversation->height();
        c.fake.answer(TT::FakeAnthropic::textBody({"Done: `rg-one` is there."}));
        QMetaObject::invokeMethod(run, "clicked");
        ASSERT_TRUE(pumpUntil([&] { return !c.assistant.isBusy(); }));
        p.settle();
        bubbles = p.bubbles();
        EXPECT_GE(p.inView(bubbles.last()).top(), 0);
        EXPECT_LT(p.inView(bubbles.last()).bottom(), p.conversation->height() + 12);

        // A panel made over a conversation that is already there, as the pop-out window is.
        PanelWindowUnderTest popOut(c.assistant);
        popOut.settle();
        expectInlineCode(popOut.conversation, "az login");
        expectInlineCode(popOut.conversation, "rg-one");
    }
    Theme::instance()->setVariant(before);
}

TEST(AssistantPanelDrop, ABitmapInAnyReadableFormIsAttachedAndAnUnreadableOneSaysSo)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    auto encoded = [&](const char *format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return bytes;
    };
    struct Case {
        const char *what;
        std::function<void(QMimeData &)> fill;
        bool attached;
    };
    const Case cases[] = {
        {"PNG", [&](QMimeData &m) { m.setData("image/png", encoded("PNG")); }, true},
        {"JPEG only", [&](QMimeData &m) { m.setData("image/jpeg", encoded("JPEG")); }, true},
        {"a Qt image", [&](QMimeData &m) { m.setImageData(picture); }, true},
        {"JPEG that does not decode", [](QMimeData &m) { m.setData("image/jpeg", "not a picture"); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Conversation conversation;
        PanelWindowUnderTest p(conversation.assistant);
        QMimeData data;
        c.fill(data);
        const QPoint at = p.panel->mapToScene(QPointF(p.panel->width() / 2, p.panel->height() / 3)).toPoint();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p.window.get(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p.window.get(), &move);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p.window.get(), &drop);

        if (c.attached) {
            EXPECT_EQ(conversation.assistant.attached()->count(), 1);
            if (conversation.assistant.attached()->count() != 1)
                continue;
            auto *image = conversation.assistant.attached()->itemAt<AssistantImageViewModel>(0);
            EXPECT_EQ(image->image().mediaType, "image/png");
            EXPECT_EQ(QImage::fromData(image->bytes()).size(), picture.size());
            EXPECT_EQ(conversation.assistant.error(), std::nullopt);
        } else {
            EXPECT_EQ(conversation.assistant.attached()->count(), 0);
            EXPECT_EQ(conversation.assistant.error(), "The dropped image could not be read.");
        }
    }
}

// A question box that grew past its height and then emptied has nothing to scroll: it shows no
// handle, not even one fading out.
TEST(AssistantPanelLooks, TheQuestionBoxShowsAScrollBarOnlyWhileThereIsSomethingToScroll)
{
    const ThemeVariant before = Theme::instance()->variant();
    for (const ThemeVariant variant : {ThemeVariant::Light, ThemeVariant::Dark}) {
        SCOPED_TRACE(variant == ThemeVariant::Dark ? "Dark" : "Light");
        Theme::instance()->setVariant(variant);
        Conversation conversation;
        PanelWindowUnderTest p(conversation.assistant);
        QQuickItem *question = TT::findItem(p.window.get(), "Question");
        QQuickItem *view = question;
        while (view && !view->inherits("QQuickScrollView"))
            view = view->parentItem();
        ASSERT_TRUE(view);
        QQuickItem *bar = nullptr;
        for (auto *candidate : view->findChildren<QQuickItem *>())
            if (candidate->inherits("QQuickScrollBar") && candidate->property("orientation").toInt() == Qt::Vertical)
                bar = candidate;
        ASSERT_TRUE(bar);
        const auto handleShown = [&] {
            auto *handle = bar->property("contentItem").value<QQuickItem *>();
            return bar->isVisible() && handle && handle->opacity() > 0;
        };

        question->forceActiveFocus();
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(p.window.get(), 'x');
            QTest::keyClick(p.window.get(), Qt::Key_Return);
        }
        ASSERT_TRUE(pumpUntil([&] { return bar->property("size").toDouble() < 1.0; }));
        bar->setProperty("active", true);
        EXPECT_TRUE(pumpUntil(handleShown));
        bar->setProperty("active", false);

        conversation.assistant.setInput(QString());
        ASSERT_TRUE(pumpUntil([&] { return bar->property("size").toDouble() >= 1.0; }));
        EXPECT_FALSE(handleShown());
    }
    Theme::instance()->setVariant(before);
}

TEST(ActionBubbleText, ThePanelShowsTheMarksInTheActionBubble)
{
    Conversation c;
    PanelWindowUnderTest p(c.assistant);
    c.fake.answer(
        TT::FakeAnthropic::callBody("", {{"c1", "run_command", R"({"command":"echo \u202egnp.exe\udb40\udc01"})"}}));
    c.fake.answer(TT::FakeAnthropic::textBody({"Done."}));
    c.assistant.setInput("Run it");
    c.assistant.send();
    ASSERT_TRUE(pumpUntil([&] { return c.assistant.pending() != nullptr; }));
    QQuickItem *arguments = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        for (QQuickItem *item : itemsNamed(p.conversation, "ArgumentsText"))
            if (item->isVisible())
                arguments = item;
        return arguments != nullptr;
    }));
    EXPECT_EQ(arguments->property("text").toString(), "command: echo <U+202E>gnp.exe<U+E0001>");
    c.assistant.pending()->skip();
    ASSERT_TRUE(pumpUntil([&] { return !c.assistant.isBusy(); }));
}
