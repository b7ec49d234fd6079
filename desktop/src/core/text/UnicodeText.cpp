#include "core/text/UnicodeText.h"

#include <QChar>

namespace Tarnwick::Core {

bool UnicodeText::isHidden(char32_t codePoint)
{
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF)
        return true;
    switch (QChar::category(uint(codePoint))) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

char32_t UnicodeText::codePointAt(QStringView text, qsizetype index, int &units)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text[index + 1]);
    }
    units = 1;
    return c.unicode();
}

bool UnicodeText::isJoiner(char32_t codePoint)
{
    return codePoint == 0x200C || codePoint == 0x200D;
}

std::optional<char32_t> UnicodeText::firstRefused(QStringView text)
{
    int units = 1;
    for (qsizetype i = 0; i < text.size(); i += units) {
        const char32_t codePoint = codePointAt(text, i, units);
        if (isHidden(codePoint) && !isJoiner(codePoint))
            return codePoint;
    }
    return std::nullopt;
}

QString UnicodeText::codePointName(char32_t codePoint)
{
    return QStringLiteral("U+") + QString::number(uint(codePoint), 16).toUpper().rightJustified(4, u'0');
}

} // namespace Tarnwick::Core
