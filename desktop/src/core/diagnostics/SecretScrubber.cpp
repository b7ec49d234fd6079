#include "core/diagnostics/SecretScrubber.h"

#include <QRegularExpression>
#include <vector>

namespace Tarnwick::Core {

namespace {

// A replacement template: literal pieces and "${name}" group references, parsed once.
struct Piece {
    QString text;
    bool isGroup = false;
};

struct Replacement {
    QRegularExpression pattern;
    std::vector<Piece> pieces;
    // The pattern's part before the value, holding the groups the template names: where the engine gives up
    // on a subject, the text is masked from a match of it to the end.
    QRegularExpression head;
};

std::vector<Piece> parseTemplate(const QString &replacement)
{
    std::vector<Piece> pieces;
    qsizetype at = 0;
    while (at < replacement.size()) {
        const qsizetype open = replacement.indexOf(QStringLiteral("${"), at);
        const qsizetype close = open < 0 ? -1 : replacement.indexOf(QLatin1Char('}'), open + 2);
        if (close < 0) {
            pieces.push_back({replacement.mid(at), false});
            break;
        }
        if (open > at)
            pieces.push_back({replacement.mid(at, open - at), false});
        pieces.push_back({replacement.mid(open + 2, close - open - 2), true});
        at = close + 1;
    }
    return pieces;
}

Replacement make(
    const QString &head, const QString &value, QRegularExpression::PatternOptions options, const QString &replacement)
{
    options |= QRegularExpression::UseUnicodePropertiesOption;
    Replacement r {
        QRegularExpression(head + value, options), parseTemplate(replacement), QRegularExpression(head, options)};
    Q_ASSERT_X(r.pattern.isValid(), "SecretScrubber", qPrintable(r.pattern.errorString()));
    Q_ASSERT_X(r.head.isValid(), "SecretScrubber", qPrintable(r.head.errorString()));
    r.pattern.optimize();
    r.head.optimize();
    return r;
}

constexpr auto IgnoreCase = QRegularExpression::CaseInsensitiveOption;
constexpr auto CaseSensitive = QRegularExpression::NoPatternOption;
constexpr auto DotAll = QRegularExpression::DotMatchesEverythingOption;

struct Patterns {
    std::vector<Replacement> secrets; // the first six, credentials
    std::vector<Replacement> sqlValues; // the last three, quoted row values
};

const Patterns &patterns()
{
    // Built once, thread-safely, and shared by every caller for the life of the process.
    static const Patterns built = [] {
        Patterns p;
        // AuthorizationHeader
        p.secrets.push_back(make(QStringLiteral(R"re((?<name>\bAuthorization\s*[:=]\s*))re"),
            QStringLiteral(R"re((?:Bearer\s+|Basic\s+)?[^\s,;]+)re"), IgnoreCase, QStringLiteral("${name}***")));
        // BearerToken
        p.secrets.push_back(make(QStringLiteral(R"re(\bBearer\s+)re"), QStringLiteral(R"re([A-Za-z0-9\-._~+/]+=*)re"),
            IgnoreCase, QStringLiteral("Bearer ***")));
        // WebToken
        p.secrets.push_back(make(QStringLiteral(R"re(\beyJ)re"),
            QStringLiteral(R"re([A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]{5,}\.[A-Za-z0-9_-]*)re"), CaseSensitive,
            QStringLiteral("***")));
        // UrlPassword
        p.secrets.push_back(make(QStringLiteral(R"re((?<start>://[^/\s:@]+:))re"), QStringLiteral(R"re([^@\s/]+@)re"),
            CaseSensitive, QStringLiteral("${start}***@")));
        // JsonSecret. A run of ordinary characters is taken in one possessive step (the quote and the
        // backslash cannot be in it, so nothing is ever given back and the matches stay the same); matching one
        // character per repetition made the engine give up on values of a few megabytes. The interpreter keeps
        // what it needs per escape on the heap, where Qt's JIT stack would stop at 512 KiB.
        p.secrets.push_back(make(
            QStringLiteral(
                R"re((*NO_JIT)"(?<key>password|pwd|secret|clientSecret|client_secret|token|accessToken|access_token|refreshToken|refresh_token|id_token|apiKey|api_key|value)"\s*:\s*")re"),
            QStringLiteral(R"re((?:[^"\\]++|\\.)*+")re"), IgnoreCase, QStringLiteral(R"re("${key}":"***")re")));
        // KeyValueSecret
        p.secrets.push_back(make(
            QStringLiteral(
                R"re((?<key>\b(?:password|pwd|account\s?key|shared\s?access\s?key|shared\s?access\s?signature|client\s?secret|client_secret|access\s?token|access_token|refresh\s?token|refresh_token|id_token|api\s?key|api_key|token|secret|sig|code)\s*=\s*))re"),
            QStringLiteral(R"re((?:"[^"]*"|'[^']*'|[^;\s&"',]+))re"), IgnoreCase, QStringLiteral("${key}***")));
        // DuplicateKey
        p.sqlValues.push_back(
            make(QStringLiteral(R"re(The duplicate key value is \()re"), QStringLiteral(R"re(.*\)\.)re"),
                CaseSensitive | DotAll, QStringLiteral("The duplicate key value is (...).")));
        // TruncatedValue
        p.sqlValues.push_back(make(QStringLiteral(R"re(Truncated value: ')re"), QStringLiteral(R"re(.*'\.)re"),
            CaseSensitive | DotAll, QStringLiteral("Truncated value: '...'.")));
        // ConvertedValue
        p.sqlValues.push_back(
            make(QStringLiteral(R"re(converting the (?<type>\w+) value ')re"), QStringLiteral(R"re(.*' to)re"),
                CaseSensitive | DotAll, QStringLiteral("converting the ${type} value '...' to")));
        return p;
    }();
    return built;
}

// PCRE2 refuses a subject that is not valid UTF-16, so matching runs on a probe copy in which every lone
// surrogate is swapped one for one with U+FFFD. Like a lone surrogate, U+FFFD is neither a word character nor
// white space, so the matches and their offsets are the same; the output is built from the real text.
struct Subject {
    QString text;
    QString probe; // null when the text is valid UTF-16 and serves as its own probe

    const QString &matchable() const { return probe.isNull() ? text : probe; }
};

QString withoutLoneSurrogates(const QString &text)
{
    QString probe;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (probe.isNull())
            probe = text;
        probe[i] = QChar::ReplacementCharacter;
    }
    return probe;
}

void appendTemplate(
    QString &out, const std::vector<Piece> &pieces, const QRegularExpressionMatch &match, const QString &source)
{
    for (const Piece &piece : pieces) {
        if (!piece.isGroup) {
            out += piece.text;
            continue;
        }
        const qsizetype start = match.capturedStart(piece.text);
        if (start >= 0)
            out += QStringView(source).mid(start, match.capturedLength(piece.text));
    }
}

// The matchable text is valid UTF-16 by construction; the engine would otherwise check the whole of it again
// on every match, which made a text with many matches cost its length times their number.
constexpr auto Checked = QRegularExpression::DontCheckSubjectStringMatchOption;

// Replaces every non-overlapping match, left to right, in the text and its probe alike. Where the engine gives up
// on the subject (its match limit), the value cannot be told from what follows it, so everything from the next
// match of the pattern's head to the end of the text is masked, rather than let the value out.
void replaceAll(Subject &subject, const Replacement &replacement)
{
    const bool withProbe = !subject.probe.isNull();
    QString text;
    QString probe;
    qsizetype copied = 0;
    auto append = [&](const QRegularExpressionMatch &match) {
        const qsizetype start = match.capturedStart();
        text += QStringView(subject.text).mid(copied, start - copied);
        appendTemplate(text, replacement.pieces, match, subject.text);
        if (withProbe) {
            probe += QStringView(subject.probe).mid(copied, start - copied);
            appendTemplate(probe, replacement.pieces, match, subject.probe);
        }
    };
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch match
            = replacement.pattern.match(subject.matchable(), from, QRegularExpression::NormalMatch, Checked);
        if (match.hasMatch()) {
            append(match);
            copied = match.capturedEnd();
            from = copied > match.capturedStart() ? copied : copied + 1;
            continue;
        }
        if (!match.isValid()) {
            const QRegularExpressionMatch head
                = replacement.head.match(subject.matchable(), copied, QRegularExpression::NormalMatch, Checked);
            if (head.hasMatch()) {
                append(head);
                copied = subject.text.size();
            } else if (!head.isValid()) {
                text += QStringLiteral("***");
                if (withProbe)
                    probe += QStringLiteral("***");
                copied = subject.text.size();
            }
        }
        break;
    }
    if (copied == 0)
        return;
    text += QStringView(subject.text).mid(copied);
    subject.text = std::move(text);
    if (withProbe) {
        probe += QStringView(subject.probe).mid(copied);
        subject.probe = std::move(probe);
    }
}

void replaceSqlValues(Subject &subject)
{
    for (const Replacement &replacement : patterns().sqlValues)
        replaceAll(subject, replacement);
}

} // namespace

QString SecretScrubber::scrub(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    Subject subject {text, withoutLoneSurrogates(text)};
    for (const Replacement &replacement : patterns().secrets)
        replaceAll(subject, replacement);
    replaceSqlValues(subject);
    return std::move(subject.text);
}

QString SecretScrubber::withoutSqlValues(const QString &text)
{
    Subject subject {text, withoutLoneSurrogates(text)};
    replaceSqlValues(subject);
    return std::move(subject.text);
}

} // namespace Tarnwick::Core
