#include "shell/Utf8Decoder.h"

#include <QByteArray>
#include <gtest/gtest.h>

using Tarnwick::Shell::Utf8Decoder;

TEST(Utf8DecoderTest, DecodesAndReplacesInvalidBytes)
{
    struct Case {
        const char *name;
        QByteArray input;
        QString expected;
    };
    const QString r(QChar(0xFFFD));
    const Case cases[] = {
        {"ascii", "plain", QStringLiteral("plain")},
        {"long ascii around a character",
            "0123456789abcdefghij\xC3\xA9"
            "0123456789abcdefghij",
            QStringLiteral("0123456789abcdefghij\u00E90123456789abcdefghij")},
        {"short runs between characters in one block of sixteen",
            "a\xC3\xA9"
            "bc\xE4\xB8\x80 d\xF0\x9F\x98\x80xyz0123456789abcdef\xC3\xA9!",
            QStringLiteral("a\u00E9bc\u4E00 d") + QChar(0xD83D) + QChar(0xDE00)
                + QStringLiteral("xyz0123456789abcdef\u00E9!")},
        {"invalid byte inside a long run",
            "01234567\xFF"
            "01234567",
            "01234567" + r + "01234567"},
        {"invalid byte after two blocks of sixteen",
            "0123456789abcdef0123456789ABCDEF\xFF"
            "0123456789abcdefg",
            "0123456789abcdef0123456789ABCDEF" + r + "0123456789abcdefg"},
        {"two to four bytes", "\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80",
            QStringLiteral("\u00E9\u4E00") + QChar(0xD83D) + QChar(0xDE00)},
        {"lone continuation", "a\x80z", "a" + r + "z"},
        {"overlong lead", "\xC0\xAF", r + r},
        {"truncated then ascii", "\xE4\xB8z", r + "z"},
        {"surrogate encoded", "\xED\xA0\x80", r + r + r},
        {"above the range", "\xF4\x90\x80\x80", r + r + r + r},
        {"invalid lead", "\xF5\xFF", r + r},
        {"two- and three-byte edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
            QStringLiteral("\u0080\u07FF\u0800\uD7FF\uE000\uFFFF")},
        {"overlong three bytes", "\xE0\x9F\x80", r + r + r},
        {"four-byte edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
            QString(QChar(0xD800)) + QChar(0xDC00) + QChar(0xDBFF) + QChar(0xDFFF)},
        {"overlong four bytes", "\xF0\x8F\xBF\xBFz", r + r + r + r + "z"},
        {"three bytes broken at the end", "\xE4\xB8\xC3\xA9", r + QStringLiteral("\u00E9")},
        {"truncated four bytes then lead", "\xF0\x9F\x98\xC3\xA9", r + QStringLiteral("\u00E9")},
    };
    for (const Case &c : cases) {
        Utf8Decoder decoder;
        EXPECT_EQ(decoder.decode(c.input.constData(), c.input.size()), c.expected) << c.name;
    }
}

TEST(Utf8DecoderTest, KeepsASplitCharacterAcrossChunks)
{
    const QByteArray text = "a\xC3\xA9\xE4\xB8\x80\xF0\x9F\x98\x80z\xE4\xB8";
    Utf8Decoder whole;
    const QString expected = whole.decode(text.constData(), text.size());
    for (int split = 0; split <= text.size(); ++split) {
        Utf8Decoder decoder;
        QString got = decoder.decode(text.constData(), split);
        got += decoder.decode(text.constData() + split, text.size() - split);
        EXPECT_EQ(got, expected) << split;
    }
    Utf8Decoder broken;
    EXPECT_EQ(broken.decode("\xE4", 1), QString());
    EXPECT_EQ(broken.decode("\xB8", 1), QString());
    EXPECT_EQ(broken.decode("!", 1), QString(QChar(0xFFFD)) + "!");
    // The broken character's replacement and sixteen ASCII bytes: one unit more than bytes.
    EXPECT_EQ(broken.decode("\xE4", 1), QString());
    EXPECT_EQ(broken.decode("0123456789abcdef", 16), QString(QChar(0xFFFD)) + "0123456789abcdef");
}
