#include "desktop-ui/mvvm/OneLine.h"

namespace Tarnwick::Desktop {

QString OneLine::of(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            out += QChar(QChar::ReplacementCharacter);
            break;
        default:
            out += QChar::fromUcs4(c);
        }
    }
    return out;
}

} // namespace Tarnwick::Desktop
