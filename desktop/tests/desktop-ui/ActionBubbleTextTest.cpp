#include "QuickSupport.h"

#include <desktop-ui/assistant/AssistantMessageViewModel.h>
#include <desktop-ui/assistant/AssistantViewModel.h>
#include <support/EventLoop.h>
#include <support/FakeAnthropic.h>

#include <QTemporaryDir>

using namespace Tarnwick;
using namespace Tarnwick::Desktop;
using namespace Tarnwick::Assistant;
namespace TT = Tarnwick::Test;

namespace {

QString shown(const char *argumentsJson)
{
    return AssistantMessageViewModel(AssistantCall {"c", "run_command", argumentsJson}, "").arguments();
}

// Bubbles are list delegates: items of the view, not QObject children of the window.
QQuickItem *findShown(QQuickItem *root, const QString &objectName)
{
    if (!root->isVisible())
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findShown(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace

TEST(ActionBubbleText, ShowsEveryHiddenCharacterByCodePoint)
{
    struct Case {
        const char *json;
        const char *expected;
    };
    const Case cases[] = {
        {R"({"command":"echo \u202egnp.exe"})", "command: echo <U+202E>gnp.exe"},
        {R"({"command":"a\u2066b\u2069c\u200bd"})", "command: a<U+2066>b<U+2069>c<U+200B>d"},
        // Beyond U+FFFF: one mark per character, not one per UTF-16 half.
        {R"({"command":"rm\udb40\udc01\udb40\udc7f x"})", "command: rm<U+E0001><U+E007F> x"},
        {R"({"command":"ls\ud834\udd73\ud834\udd7a"})", "command: ls<U+1D173><U+1D17A>"},
        {R"({"command":"ls\u0085\u2028\u2029"})", "command: ls<U+0085><U+2028><U+2029>"},
        // Line breaks and C0 controls the same way; ordinary characters beyond U+FFFF as they are.
        {R"({"command":"ls\nrm\t\u007f \ud83d\ude00"})", "command: ls<U+000A>rm<U+0009><U+007F> \U0001F600"},
        {R"({"na\u200bme":"x"})", "na<U+200B>me: x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.json), QString::fromUtf8(c.expected)) << c.json;
    // A lone surrogate, as a string can hold one.
    const QChar lone[] = {QChar(char16_t(0xDB40))};
    EXPECT_EQ(AssistantMessageViewModel::visible(QStringLiteral("a") + QString(lone, 1)), "a<U+DB40>");
}

TEST(ActionBubbleText, ThePanelShowsTheMarksInTheActionBubble)
{
    QTemporaryDir folder;
    TT::FakeAnthropic fake;
    AssistantSettingsStore store(folder.filePath("assistant.json"));
    auto secrets = std::make_shared<TT::MemorySecrets>();
    fake.setUp(store, *secrets);
    auto service = std::make_shared<AssistantService>(store, AssistantSecrets(secrets));
    AssistantActions actions;
    actions.offered = makeList<AssistantAction>({{"run_command", "Runs it.", R"({"type":"object"})", true}});
    actions.run = [](AssistantCall, std::stop_token) -> QCoro::Task<QString> { co_return QStringLiteral("ran"); };
    AssistantViewModel assistant(service, [] { return AssistantContext {}; }, nullptr, actions);

    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window(TT::makeWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Tarnwick.Desktop
ApplicationWindow {
    width: 500; height: 700
    AssistantPanel { objectName: "Panel"; anchors.fill: parent }
}
)"));
    ASSERT_TRUE(window);
    auto *panel = TT::findItem(window.get(), "Panel");
    ASSERT_TRUE(panel);
    panel->setProperty("viewModel", QVariant::fromValue(&assistant));
    window->show();

    fake.answer(TT::FakeAnthropic::callBody("", {{"c1", "run_command", R"({"command":"echo \u202egnp.exe\udb40\udc01"})"}}));
    fake.answer(TT::FakeAnthropic::textBody({"Done."}));
    assistant.setInput("Run it");
    assistant.send();
    ASSERT_TRUE(TT::pumpUntil([&] { return assistant.pending() != nullptr; }));
    QQuickItem *arguments = nullptr;
    ASSERT_TRUE(TT::pumpUntil([&] { return (arguments = findShown(window->contentItem(), "ArgumentsText")) != nullptr; }));
    EXPECT_EQ(arguments->property("text").toString(), "command: echo <U+202E>gnp.exe<U+E0001>");
    assistant.pending()->skip();
    ASSERT_TRUE(TT::pumpUntil([&] { return !assistant.isBusy(); }));
}
