#include <core/text/UnicodeText.h>

#include <gtest/gtest.h>

using Tarnwick::Core::UnicodeText;

TEST(UnicodeText, JudgesHiddenCharactersByCodePoint)
{
    struct Case {
        QString text;
        std::optional<char32_t> hidden;
    };
    const QChar lone[] = {QChar(char16_t(0xD800))};
    const QChar reversed[] = {QChar(char16_t(0xDC01)), QChar(char16_t(0xDB40))};
    const Case cases[] = {
        {QStringLiteral("az group list"), std::nullopt},
        {QString::fromUtf8("caf\u00e9 \U0001F600 \u4e2d"), std::nullopt}, // letters and an emoji beyond U+FFFF
        {QStringLiteral("a\tb"), 0x09}, // Cc
        {QString::fromUtf8("a\u0085b"), 0x85}, // Cc, C1
        {QString::fromUtf8("echo \u202egnp.exe"), 0x202E}, // Cf
        {QString::fromUtf8("a\u200bb"), 0x200B},
        {QString::fromUtf8("a\u2028b"), 0x2028}, // Zl
        {QString::fromUtf8("a\u2029b"), 0x2029}, // Zp
        {QString::fromUtf8("a\U000E0001b"), 0xE0001}, // Cf beyond U+FFFF, as a surrogate pair
        {QString::fromUtf8("a\U000E007Fb"), 0xE007F},
        {QString::fromUtf8("a\U0001D173b"), 0x1D173},
        {QStringLiteral("a") + QString(lone, 1) + QStringLiteral("b"), 0xD800}, // lone surrogate
        {QStringLiteral("a") + QString(reversed, 2), 0xDC01}, // halves in the wrong order
        // The joiners are hidden but ordinary writing: an emoji sequence, a Persian word.
        {QString::fromUtf8("git commit -m \"\U0001F469\u200D\U0001F4BB fix\""), std::nullopt},
        {QString::fromUtf8("echo '\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645'"), std::nullopt},
        {QString::fromUtf8("a\u200D\u200Eb"), 0x200E}, // a joiner does not hide the mark after it
    };
    for (const Case &c : cases)
        EXPECT_EQ(UnicodeText::firstRefused(c.text), c.hidden) << c.text.toStdString();
    // Refused or not, a joiner is still hidden, so the action bubble shows it by its code point.
    EXPECT_TRUE(UnicodeText::isHidden(0x200C));
    EXPECT_TRUE(UnicodeText::isHidden(0x200D));

    EXPECT_EQ(UnicodeText::codePointName(0x9), "U+0009");
    EXPECT_EQ(UnicodeText::codePointName(0x202E), "U+202E");
    EXPECT_EQ(UnicodeText::codePointName(0xE0001), "U+E0001");
}
