#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace Tarnwick::Desktop {

struct AssistantBlock {
    bool isCode = false;
    QString language;
    QString text;

    bool operator==(const AssistantBlock &) const = default;
    QString toString() const;
};

struct AssistantSpan {
    bool isCode = false;
    QString text;

    bool operator==(const AssistantSpan &) const = default;
    QString toString() const;
};

// One member of a JSON object as written: its name, and its value as raw text (strings also
// unescaped), so member order and number text survive.
struct JsonMember {
    QString name;
    QString raw;
    bool isString = false;
    QString text; // the string's text, or the raw text for any other value
};

// A reply's text as prose and fenced code blocks, inline code spans within a line, and the two
// views of an action's JSON arguments.
class AssistantBlocks {
public:
    AssistantBlocks() = delete;

    static QList<AssistantBlock> split(const QString &text);
    static void addProse(QList<AssistantBlock> &blocks, QStringList &lines);
    static QList<AssistantSpan> spans(const QString &line);
    static QString argumentLines(const QString &json);
    static std::optional<QString> scriptOf(const QString &json);

    // Whether the text is one valid JSON value (of any kind).
    static bool isJson(const QString &json);
    // The members of a JSON object in document order; no value when the text is not valid JSON
    // or its root is not an object. Blank text reads as "{}".
    static std::optional<QList<JsonMember>> members(const QString &json);
};

} // namespace Tarnwick::Desktop
