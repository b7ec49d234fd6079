#include <desktop-ui/assistant/AssistantMessageViewModel.h>

#include <gtest/gtest.h>

using namespace Tarnwick::Desktop;
using namespace Tarnwick::Assistant;

namespace {

QString shown(const char *argumentsJson)
{
    return AssistantMessageViewModel(AssistantCall {"c", "run_command", argumentsJson}, "").arguments();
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
