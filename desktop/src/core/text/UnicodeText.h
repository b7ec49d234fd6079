#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace Tarnwick::Core {

// Characters judged by code point, not by UTF-16 unit, so that a character beyond U+FFFF (a tag,
// a musical format mark) is seen as what it is.
class UnicodeText {
public:
    UnicodeText() = delete;

    // Characters a terminal or a text view does not show as themselves: controls (Cc), format
    // characters (Cf: direction overrides and isolates, zero widths, tags), line and paragraph
    // separators (Zl, Zp), and surrogates that are not half of a pair.
    static bool isHidden(char32_t codePoint);
    // The code point that starts at index (a lone surrogate stands for itself) and its length in
    // units, 1 or 2.
    static char32_t codePointAt(QStringView text, qsizetype index, int &units);
    // The zero width joiner and non-joiner: hidden, yet ordinary in emoji sequences and in scripts
    // such as Persian.
    static bool isJoiner(char32_t codePoint);
    // The first hidden code point of the text other than a joiner, or no value.
    static std::optional<char32_t> firstRefused(QStringView text);
    // "U+202E", "U+E0001": upper-case hexadecimal with at least four digits.
    static QString codePointName(char32_t codePoint);
};

} // namespace Tarnwick::Core
