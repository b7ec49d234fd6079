#include "core/storage/JsonWriter.h"

#include <QLocale>
#include <cmath>
#include <stdexcept>

namespace Tarnwick::Core {

JsonWriter::JsonWriter() : JsonWriter(Options{}) {}

JsonWriter::JsonWriter(Options options) : m_options(options) {}

void JsonWriter::newLine(int depth)
{
    if (!m_options.indented)
        return;
    m_out.append(m_options.crlf ? "\r\n" : "\n");
    m_out.append(QByteArray(depth * 2, ' '));
}

void JsonWriter::beforeValue()
{
    if (m_afterName) {
        m_afterName = false;
        return;
    }
    if (m_levels.empty())
        return;
    auto &level = m_levels.back();
    if (!level.array)
        throw std::logic_error("JsonWriter: an object member needs a name first");
    if (level.count++ > 0)
        m_out.append(',');
    newLine(int(m_levels.size()));
}

void JsonWriter::startObject()
{
    beforeValue();
    m_out.append('{');
    m_levels.push_back({false, 0});
}

void JsonWriter::startArray()
{
    beforeValue();
    m_out.append('[');
    m_levels.push_back({true, 0});
}

void JsonWriter::closeLevel(char bracket)
{
    if (m_levels.empty())
        throw std::logic_error("JsonWriter: nothing to close");
    const bool empty = m_levels.back().count == 0;
    m_levels.pop_back();
    if (!empty)
        newLine(int(m_levels.size()));
    m_out.append(bracket);
}

void JsonWriter::endObject() { closeLevel('}'); }

void JsonWriter::endArray() { closeLevel(']'); }

void JsonWriter::name(QStringView memberName)
{
    if (m_levels.empty() || m_levels.back().array || m_afterName)
        throw std::logic_error("JsonWriter: a name belongs inside an object");
    auto &level = m_levels.back();
    if (level.count++ > 0)
        m_out.append(',');
    newLine(int(m_levels.size()));
    m_out.append(quote(memberName, m_options.escapeNonAscii));
    m_out.append(m_options.indented ? ": " : ":");
    m_afterName = true;
}

void JsonWriter::value(QStringView text)
{
    beforeValue();
    m_out.append(quote(text, m_options.escapeNonAscii));
}

void JsonWriter::value(bool flag)
{
    beforeValue();
    m_out.append(flag ? "true" : "false");
}

void JsonWriter::value(std::int64_t number)
{
    beforeValue();
    m_out.append(QByteArray::number(static_cast<qlonglong>(number)));
}

void JsonWriter::value(double number)
{
    if (!std::isfinite(number))
        throw std::invalid_argument("JsonWriter: JSON has no NaN or infinity");
    beforeValue();
    m_out.append(QLocale::c().toString(number, 'g', QLocale::FloatingPointShortest).toUtf8());
}

void JsonWriter::nullValue()
{
    beforeValue();
    m_out.append("null");
}

void JsonWriter::rawValue(const QByteArray &json)
{
    beforeValue();
    m_out.append(json);
}

QByteArray JsonWriter::quote(QStringView text, bool escapeNonAscii)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append('"');
    auto unicodeEscape = [&](char16_t c) {
        out.append("\\u");
        out.append(hex[(c >> 12) & 0xF]);
        out.append(hex[(c >> 8) & 0xF]);
        out.append(hex[(c >> 4) & 0xF]);
        out.append(hex[c & 0xF]);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        case u'\\': out.append("\\\\"); continue;
        case u'\n': out.append("\\n"); continue;
        case u'\r': out.append("\\r"); continue;
        case u'\t': out.append("\\t"); continue;
        case u'\b': out.append("\\b"); continue;
        case u'\f': out.append("\\f"); continue;
        default: break;
        }
        if (c < 0x20) {
            unicodeEscape(c);
        } else if (escapeNonAscii) {
            const bool htmlSensitive = c == u'"' || c == u'&' || c == u'\'' || c == u'+' || c == u'<'
                || c == u'>' || c == u'`';
            if (c > 0x7E || htmlSensitive)
                unicodeEscape(c);
            else
                out.append(char(c));
        } else if (c == u'"') {
            out.append("\\\"");
        } else if (c < 0x80) {
            out.append(char(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text.mid(i, 2).toUtf8());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            unicodeEscape(c); // a lone half has no UTF-8 form
        } else {
            out.append(QString(QChar(c)).toUtf8());
        }
    }
    out.append('"');
    return out;
}

} // namespace Tarnwick::Core
