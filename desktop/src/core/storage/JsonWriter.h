#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace Tarnwick::Core {

// A streaming JSON writer that keeps member order and writes exactly the bytes asked for:
// compact or indented by two spaces, CRLF or LF line ends, optional escaping of everything
// outside printable ASCII and of HTML-sensitive characters, and already serialized values.
class JsonWriter {
public:
    struct Options {
        bool indented = false;
        bool crlf = false;
        // Non-ASCII, control and HTML-sensitive characters (" & ' + < > `) as \uXXXX escapes.
        bool escapeNonAscii = true;
    };

    JsonWriter();
    explicit JsonWriter(Options options);

    void startObject();
    void endObject();
    void startArray();
    void endArray();
    void name(QStringView name);

    void value(QStringView text);
    void value(const QString &text) { value(QStringView(text)); }
    void value(const char *text) { value(QString::fromUtf8(text)); }
    void value(bool flag);
    void value(int number) { value(static_cast<std::int64_t>(number)); }
    void value(std::int64_t number);
    void value(double number);
    void nullValue();
    // Writes JSON text that is already serialized, as it stands (compact).
    void rawValue(const QByteArray &json);

    // Member helpers: name followed by value.
    template <typename T>
    void member(QStringView memberName, const T &v)
    {
        name(memberName);
        value(v);
    }
    void nullMember(QStringView memberName)
    {
        name(memberName);
        nullValue();
    }
    void rawMember(QStringView memberName, const QByteArray &json)
    {
        name(memberName);
        rawValue(json);
    }

    const QByteArray &data() const { return m_out; }
    QString toString() const { return QString::fromUtf8(m_out); }

    // A string as a JSON literal, quotes included.
    static QByteArray quote(QStringView text, bool escapeNonAscii = true);

private:
    struct Level {
        bool array = false;
        int count = 0;
    };

    void beforeValue();
    void newLine(int depth);
    void closeLevel(char bracket);

    Options m_options;
    QByteArray m_out;
    std::vector<Level> m_levels;
    bool m_afterName = false;
};

} // namespace Tarnwick::Core
