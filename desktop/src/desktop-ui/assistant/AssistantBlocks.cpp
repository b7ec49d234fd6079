#include "desktop-ui/assistant/AssistantBlocks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace Tarnwick::Desktop {

namespace {

const QString Fence = QStringLiteral("```");

QString boolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<QJsonValue> parseValue(const QString &json)
{
    QJsonParseError error {};
    // Wrapped, so that a bare scalar is accepted as the valid JSON it is.
    const auto doc = QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// A scanner over text already known to be valid JSON.
struct Scanner {
    const QString &s;
    qsizetype i = 0;

    void skipSpace()
    {
        while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r'))
            ++i;
    }
    // From an opening quote to just past its closing quote.
    void skipString()
    {
        ++i;
        while (i < s.size() && s[i] != u'"')
            i += s[i] == u'\\' ? 2 : 1;
        ++i;
    }
    void skipValue()
    {
        if (s[i] == u'"') {
            skipString();
            return;
        }
        if (s[i] == u'{' || s[i] == u'[') {
            int depth = 0;
            do {
                if (s[i] == u'"') {
                    skipString();
                    continue;
                }
                if (s[i] == u'{' || s[i] == u'[')
                    ++depth;
                else if (s[i] == u'}' || s[i] == u']')
                    --depth;
                ++i;
            } while (depth > 0 && i < s.size());
            return;
        }
        while (i < s.size() && s[i] != u',' && s[i] != u'}' && s[i] != u']' && s[i] != u' ' && s[i] != u'\t'
            && s[i] != u'\n' && s[i] != u'\r')
            ++i;
    }
};

} // namespace

QString AssistantBlock::toString() const
{
    return QStringLiteral("AssistantBlock { IsCode = %1, Language = %2, Text = %3 }")
        .arg(boolText(isCode), language, text);
}

QString AssistantSpan::toString() const
{
    return QStringLiteral("AssistantSpan { IsCode = %1, Text = %2 }").arg(boolText(isCode), text);
}

QList<AssistantBlock> AssistantBlocks::split(const QString &text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalized.split(u'\n');
    QList<AssistantBlock> blocks;
    QStringList prose;
    std::optional<QStringList> code;
    QString language;
    auto closeFence = [&] {
        blocks.append({true, language, code->join(u'\n')});
        code.reset();
    };
    for (const QString &line : lines) {
        if (code) {
            if (line.trimmed() == Fence)
                closeFence();
            else
                code->append(line);
        } else if (line.startsWith(Fence)) {
            addProse(blocks, prose);
            language = line.mid(3).trimmed();
            code.emplace();
        } else {
            prose.append(line);
        }
    }
    if (code)
        closeFence();
    addProse(blocks, prose);
    return blocks;
}

void AssistantBlocks::addProse(QList<AssistantBlock> &blocks, QStringList &lines)
{
    const QString joined = lines.join(u'\n').trimmed();
    if (!joined.isEmpty())
        blocks.append({false, QString(), joined});
    lines.clear();
}

QList<AssistantSpan> AssistantBlocks::spans(const QString &line)
{
    QList<AssistantSpan> result;
    qsizetype a = 0;
    while (a < line.size()) {
        const qsizetype c = line.indexOf(u'`', a);
        const qsizetype e = c < 0 ? -1 : line.indexOf(u'`', c + 1);
        if (e < 0)
            break;
        if (c > a)
            result.append({false, line.mid(a, c - a)});
        if (e == c + 1)
            result.append({false, QStringLiteral("``")});
        else
            result.append({true, line.mid(c + 1, e - c - 1)});
        a = e + 1;
    }
    if (a < line.size())
        result.append({false, line.mid(a)});
    return result;
}

bool AssistantBlocks::isJson(const QString &json)
{
    return parseValue(json).has_value();
}

std::optional<QList<JsonMember>> AssistantBlocks::members(const QString &json)
{
    const QString text = json.trimmed().isEmpty() ? QStringLiteral("{}") : json;
    const auto value = parseValue(text);
    if (!value || !value->isObject())
        return std::nullopt;
    QList<JsonMember> result;
    Scanner scan {text};
    scan.skipSpace();
    ++scan.i; // {
    scan.skipSpace();
    while (scan.i < text.size() && text[scan.i] != u'}') {
        const qsizetype nameStart = scan.i;
        scan.skipString();
        const auto name = parseValue(text.mid(nameStart, scan.i - nameStart));
        scan.skipSpace();
        ++scan.i; // :
        scan.skipSpace();
        const qsizetype valueStart = scan.i;
        scan.skipValue();
        JsonMember member;
        member.name = name ? name->toString() : QString();
        member.raw = text.mid(valueStart, scan.i - valueStart);
        member.isString = member.raw.startsWith(u'"');
        member.text = member.isString ? parseValue(member.raw).value_or(QJsonValue()).toString() : member.raw;
        result.append(member);
        scan.skipSpace();
        if (scan.i < text.size() && text[scan.i] == u',') {
            ++scan.i;
            scan.skipSpace();
        }
    }
    return result;
}

QString AssistantBlocks::argumentLines(const QString &json)
{
    const auto list = members(json);
    if (!list)
        return json;
    QStringList lines;
    for (const auto &m : *list)
        lines.append(m.name + QStringLiteral(": ") + m.text);
    return lines.join(u'\n');
}

std::optional<QString> AssistantBlocks::scriptOf(const QString &json)
{
    const auto list = members(json);
    if (!list)
        return std::nullopt;
    QStringList values;
    for (const auto &m : *list) {
        if (m.isString)
            values.append(m.text);
    }
    if (values.isEmpty())
        return std::nullopt;
    std::stable_sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    const QString &longest = values.first();
    if (longest.contains(u' ') || longest.contains(u'\n'))
        return longest;
    return std::nullopt;
}

} // namespace Tarnwick::Desktop
