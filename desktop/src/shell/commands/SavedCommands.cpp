#include "shell/commands/SavedCommands.h"

#include <QLocale>
#include <algorithm>

namespace Tarnwick::Shell {

namespace {

// C0 (but tab), DEL and C1: keys a shell or terminal would act on rather than show.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F);
}

// Besides the quote breakers: control characters, the typographic quotes PowerShell also reads as
// quotes (U+2018 to U+201F), and '!', which interactive bash expands from its history even inside
// double quotes.
bool breaksTheQuotedArgument(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x2018 && u <= 0x201F) || u == u'!';
}

// With the group separator, as the invariant culture writes it (4,000).
QString invariantNumber(int number)
{
    QLocale invariant = QLocale::c();
    invariant.setNumberOptions(QLocale::DefaultNumberOptions);
    return invariant.toString(number);
}

} // namespace

const QRegularExpression &SavedCommands::secretWords()
{
    static const QRegularExpression pattern(
        QStringLiteral("(password|passwd|pwd|secret|token|apikey|api-key|accountkey|account-key|sas|sig=|"
                       "connection-string|connectionstring)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &SavedCommands::subscriptionId()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &SavedCommands::quoteBreakers()
{
    static const QRegularExpression pattern(QStringLiteral("[\"`$\\\\]"));
    return pattern;
}

std::optional<QString> SavedCommands::problem(const QString &command)
{
    const QString trimmed = command.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Type the command.");
    if (trimmed.contains(QLatin1Char('\r')) || trimmed.contains(QLatin1Char('\n')))
        return QStringLiteral("A saved command is one line. Join the steps with && in bash or ; in PowerShell.");
    if (std::any_of(trimmed.begin(), trimmed.end(), isControl))
        return QStringLiteral("A saved command cannot hold control characters.");
    if (trimmed.size() > MaxLength)
        return QStringLiteral("A saved command can be up to ") + invariantNumber(MaxLength)
            + QStringLiteral(" characters.");
    return std::nullopt;
}

QString SavedCommands::useSubscription(std::optional<ShellKind> shell, const QString &subscription)
{
    QString argument = subscription.trimmed();
    if (!subscriptionId().match(argument).hasMatch()) {
        argument.remove(quoteBreakers());
        argument.removeIf(breaksTheQuotedArgument);
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    QString line = QStringLiteral("az account set --subscription ") + argument;
    if (shell == ShellKind::PowerShell)
        line += QStringLiteral("; Set-AzContext -Subscription ") + argument + QStringLiteral(" | Out-Null");
    return line;
}

} // namespace Tarnwick::Shell
