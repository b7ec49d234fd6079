#include "shell/terminal/VtParser.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace Tarnwick::Shell::Terminal;

namespace {

// Records every dispatch as one readable line.
class Recorder : public IVtHandler {
public:
    QStringList events;

    void print(char32_t codePoint) override { events << QStringLiteral("print %1").arg(uint(codePoint), 0, 16); }
    void execute(char16_t control) override { events << QStringLiteral("execute %1").arg(int(control)); }
    void escape(QStringView intermediates, char16_t final) override
    {
        events << QStringLiteral("escape '%1' %2").arg(intermediates.toString(), QChar(final));
    }
    void control(
        char16_t marker, std::span<const VtParameter> parameters, QStringView intermediates, char16_t final) override
    {
        QStringList list;
        for (const VtParameter &parameter : parameters) {
            QStringList numbers;
            for (int value : parameter.values())
                numbers << QString::number(value);
            list << QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
        }
        events << QStringLiteral("control '%1' %2 '%3' %4")
                      .arg(QChar(marker), list.isEmpty() ? QStringLiteral("none") : list.join(QString()),
                          intermediates.toString(), QChar(final));
    }
    void operatingSystemCommand(QStringView text) override { events << QStringLiteral("osc ") + text.toString(); }
};

QStringList parse(const QString &text)
{
    Recorder recorder;
    VtParser parser(recorder);
    parser.feed(text);
    return recorder.events;
}

QString esc(const char *rest)
{
    return QChar(0x1B) + QString::fromUtf8(rest);
}

struct ParseCase {
    const char *name;
    QString input;
    QStringList expected;
};

} // namespace

TEST(VtParserTest, DispatchesSequences)
{
    const QString bel(QChar(7));
    const ParseCase cases[] = {
        {"missing first parameter", esc("[;5H"), {"control ' ' [-1][5] '' H"}},
        {"colon sub-parameters", esc("[38:2::10:20:30m"), {"control ' ' [38,2,-1,10,20,30] '' m"}},
        {"no parameters", esc("[m"), {"control ' ' none '' m"}},
        {"private marker", esc("[?1049h"), {"control '?' [1049] '' h"}},
        {"marker after a digit ignores the sequence", esc("[1?hA"), {"print 41"}},
        {"control inside a sequence runs first", esc("[1;2\r3H"), {"execute 13", "control ' ' [1][23] '' H"}},
        {"number capped", esc("[123456m"), {"control ' ' [99999] '' m"}},
        {"osc ended by BEL", esc("]0;title") + bel, {"osc 0;title"}},
        {"osc ended by ST", esc("]0;title") + esc("\\"), {"osc 0;title"}},
        {"osc abandoned by another escape", esc("]0;title") + esc("[2J"), {"control ' ' [2] '' J"}},
        {"dcs dispatches nothing", esc("Pq#0;1\x1b\\") + "A", {"print 41"}},
        {"apc dispatches nothing", esc("_hidden") + bel + "A", {"print 41"}},
        {"charset escape", esc("(0"), {"escape '(' 0"}},
        {"plain escape", esc("7"), {"escape '' 7"}},
        {"CAN drops the sequence", esc("[1;2") + QChar(0x18) + "m", {"print 6d"}},
        {"SUB drops the sequence", esc("[1") + QChar(0x1A) + "m", {"print 6d"}},
        {"DEL ignored", esc("[3") + QChar(0x7F) + "1m", {"control ' ' [31] '' m"}},
        {"C1 units print", QString(QChar(0x9B)), {"print 9b"}},
        {"intermediate then digit ignores", esc("[!1p") + "x", {"print 78"}},
        {"soft reset", esc("[!p"), {"control ' ' none '!' p"}},
        {"non-ASCII final", esc("[1") + QChar(0x100), {"control ' ' [1] '' \u0100"}},
        {"high surrogate then letter", QString(QChar(0xD83D)) + "A", {"print 41"}},
        {"lone low surrogate", QString(QChar(0xDE00)), {}},
        {"surrogate pair across a control", QString(QChar(0xD83D)) + "\a" + QChar(0xDE00),
            {"execute 7", "print 1f600"}},
    };
    for (const ParseCase &c : cases)
        EXPECT_EQ(parse(c.input), c.expected) << c.name;
}

TEST(VtParserTest, CapsParametersAndSubParameters)
{
    QString many = esc("[");
    for (int i = 0; i < 33; ++i)
        many += (i ? QStringLiteral(";") : QString()) + QString::number(i % 10);
    many += QLatin1Char('m');
    const QStringList events = parse(many);
    ASSERT_EQ(events.size(), 1);
    // 32 parameters; the 33rd number's digit joins the 32nd.
    EXPECT_EQ(events[0].count(QLatin1Char('[')), 32);
    EXPECT_TRUE(events[0].contains(QStringLiteral("[12]"))) << events[0].toStdString();

    QString colons = esc("[38");
    for (int i = 0; i < 20; ++i)
        colons += QStringLiteral(":1");
    colons += QLatin1Char('m');
    const QStringList sub = parse(colons);
    ASSERT_EQ(sub.size(), 1);
    EXPECT_EQ(sub[0], QStringLiteral("control ' ' [38,1,1,1,1,1,1,1,1,1,1,1,1,1,1,99999] '' m"));
}

TEST(VtParserTest, CapsOscTextAndIntermediates)
{
    const QStringList events = parse(esc("]2;") + QString(5000, QLatin1Char('x')) + QChar(7));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].size(), QStringLiteral("osc ").size() + 4096);

    // An endless run of intermediates stays bounded and never matches a one-intermediate sequence.
    QStringList longRun = parse(esc("") + QString(100000, QLatin1Char('(')) + QLatin1Char('0'));
    ASSERT_EQ(longRun.size(), 1);
    EXPECT_EQ(longRun[0], QStringLiteral("escape '((((' 0"));
    longRun = parse(esc("[") + QString(100000, QLatin1Char('!')) + QLatin1Char('p'));
    ASSERT_EQ(longRun.size(), 1);
    EXPECT_EQ(longRun[0], QStringLiteral("control ' ' none '!!!!' p"));
}

TEST(VtParserTest, SplitAnywhereGivesTheSameDispatches)
{
    const QString text = esc("[31mred") + QChar(0xD83D) + QChar(0xDE00) + esc("]0;title") + QChar(7) + esc("[?1049h")
        + "a\r\n" + esc("]11;?") + esc("\\") + esc("(0q") + esc("P1$r") + esc("\\") + "z";
    const QStringList whole = parse(text);
    for (int split = 1; split < text.size(); ++split) {
        Recorder recorder;
        VtParser parser(recorder);
        parser.feed(QStringView(text).left(split));
        parser.feed(QStringView(text).mid(split));
        // Runs of ASCII may be dispatched in different pieces; the printed units are the same.
        EXPECT_EQ(recorder.events, whole) << "split at " << split;
    }
}

// A sequence with enough text after it is taken whole; fed one unit at a time it goes through the
// state machine. Both must dispatch the same, for the usual sequences and for every oddity.
TEST(VtParserTest, SequencesInReachDispatchAsUnitByUnit)
{
    auto unitByUnit = [](const QString &text) {
        Recorder recorder;
        VtParser parser(recorder);
        for (qsizetype i = 0; i < text.size(); ++i)
            parser.feed(QStringView(text).mid(i, 1));
        return recorder.events;
    };
    QStringList bodies = {"38;2;10;200;3;48;5;17m", "1;3;4;38;2;255;255;255;48;2;0;0;0m", "12;120H", "H", "m", ";5H",
        "38:2::10:20:30m", "?1049h", "?25l", ">0c", "=1;2u", "1?h", "1;2\r3H", "123456m", "12345678m", "123456789m",
        "00000000000001m",
        "3\x7f"
        "1m",
        "1;2\x18m", "1\x1bm", "!p", "!1p", "0 q", "1$p", "5\u0100", "5\u8000", "1;\u0101m", "4:3m", "::::m", ";;;;m",
        "99999999;1m", "1;H", ";H", "1234;5678H", "0;0H", "007;010f", "12345;1H", "1;12345H", "1234;56789r"};
    QString many;
    for (int i = 0; i < 33; ++i)
        many += (i ? QStringLiteral(";") : QString()) + QString::number(i % 10);
    bodies << many + "m";
    QString colons = "38";
    for (int i = 0; i < 20; ++i)
        colons += ":1";
    bodies << colons + "m";
    // Parameter runs around the 16-unit blocks and past the 48 that are taken at once.
    for (int length : {14, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 100}) {
        QString run;
        while (run.size() < length)
            run += run.size() % 3 == 2 ? QLatin1Char(';') : QLatin1Char('7');
        bodies << run + "m";
    }
    // Random bodies from the units that matter to the parser.
    const QString alphabet = QStringLiteral("0123456789;;;::?<=> !$\x18\x1b\r\x7fmH@~\u0100\u8000") + QChar(0xD83D);
    quint32 seed = 12345;
    auto random = [&seed](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 8) % quint32(bound));
    };
    for (int i = 0; i < 3000; ++i) {
        QString body;
        const int length = random(40);
        for (int k = 0; k < length; ++k)
            body += alphabet[random(int(alphabet.size()))];
        bodies << body;
    }
    const QString after = QString(70, QLatin1Char('x'));
    for (const QString &body : bodies) {
        const QString text = esc("[") + body + after + esc("[") + body + "y";
        EXPECT_EQ(parse(text), unitByUnit(text)) << body.toStdString();
    }
    // Sequences close together, as cursor addressing and colours per cell come: each is read
    // from what was classified for one before it, some across the end of that.
    QString together;
    while (together.size() < 40000)
        together += esc("[") + bodies[random(int(bodies.size()))] + QString(random(4), QLatin1Char('x'));
    const QStringList whole = parse(together);
    const QStringList single = unitByUnit(together);
    EXPECT_EQ(whole.size(), single.size());
    for (qsizetype i = 0; i < std::min(whole.size(), single.size()); ++i)
        ASSERT_EQ(whole[i], single[i]) << "event " << i;
}
