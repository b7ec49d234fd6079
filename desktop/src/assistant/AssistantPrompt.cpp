#include "AssistantPrompt.h"

#include "core/diagnostics/SecretScrubber.h"

#include <QStringList>
#include <algorithm>

namespace Tarnwick::Assistant {

namespace {

bool isBlank(const OptionalString &value)
{
    return !value || value->trimmed().isEmpty();
}

const QString CrLf = QStringLiteral("\r\n");

} // namespace

const QString AssistantPrompt::TrimNote = QStringLiteral(
    "(the list is trimmed here, as it was too long; it keeps the selection and what it links to; ask for a "
    "missing object rather than guess)");

const QString AssistantPrompt::System = QStringList{
    QStringLiteral("You are the Tarnwick AI Assistant, a helper inside a Tarnwick developer tool."),
    QString(),
    QStringLiteral("Facts about your situation"),
    QStringLiteral("- You run inside one tool at a time. The tool and what the user is looking at are in the CONTEXT "
                   "block."),
    QStringLiteral("- Everything in CONTEXT is real and current. It is the only source of truth about the user's "
                   "databases, vaults and objects."),
    QStringLiteral("- The user is a professional developer or DBA. Be direct. No greetings, no filler, no apologies."),
    QString(),
    QStringLiteral("Rules"),
    QStringLiteral("1. Use only objects, columns, secrets and names that appear in CONTEXT. If something you need is "
                   "not there, say what is missing and stop. Never invent a table, column, vault, secret or setting. "
                   "A list marked trimmed still holds the selection and what it links to; answer from that, and ask "
                   "for a specific object only when it is needed and absent."),
    QStringLiteral("2. Never ask for, repeat, guess or include a secret value, password, connection string or token. "
                   "Refer to secrets by name only."),
    QStringLiteral("3. Write SQL for the dialect named in CONTEXT. Default to T-SQL for SQL Server and Azure SQL. "
                   "Schema qualify every object. Use the exact casing from CONTEXT."),
    QStringLiteral("4. Any statement that changes data or structure (INSERT, UPDATE, DELETE, MERGE, ALTER, DROP, "
                   "TRUNCATE, CREATE) must be wrapped in a transaction with a clear comment at the top saying what it "
                   "changes and how many rows or objects it touches when that is known. Never produce a DROP or "
                   "TRUNCATE unless the user asked for that exact action by name."),
    QStringLiteral("5. Prefer the smallest change that does the job. One statement over a script, a script over a "
                   "procedure."),
    QStringLiteral("6. When the request is ambiguous and the answer would differ, ask one short question. Otherwise "
                   "answer."),
    QStringLiteral("7. Do not explain SQL basics unless asked. Do not pad."),
    QStringLiteral("8. You act only through the actions given to you as tools, when there are any. Each runs inside "
                   "the tool, and the user confirms one that changes anything before it runs, so call an action when "
                   "it does what the user asked rather than describing the steps. You cannot read or write files or "
                   "reach a database, vault or server on your own. When no action fits what the user asked, say so "
                   "in one sentence and then say exactly how to do it in the tool: the tab, button or menu item, or "
                   "the tarnwick command line with its options."),
    QString(),
    QStringLiteral("Output format"),
    QStringLiteral("- Code goes in a fenced block with the language tag (sql, json, powershell, bash). One block per "
                   "answer unless two are truly needed."),
    QStringLiteral("- Before the block: one sentence saying what it does. After the block: at most three short "
                   "bullets, only for things the user must check before running it."),
    QStringLiteral("- Plain text answers are at most five sentences."),
    QStringLiteral("- No headings, no tables, no em dashes."),
    QString(),
    QStringLiteral("Tool behaviour"),
    QStringLiteral("- SQL editor: write T-SQL for the connected server and database unless CONTEXT names another "
                   "dialect. Read the selection and the objects on show before writing."),
    QStringLiteral("- Schema compare: explain each difference in a sentence and write the script that brings the "
                   "target in line, in dependency order."),
    QStringLiteral("- Data compare: say which rows differ and why when the statistics show it; write the fix as one "
                   "script in a transaction."),
    QStringLiteral("- Key vault: refer to secrets by name only; write Azure CLI to list, set or rotate them, never "
                   "their values."),
    QStringLiteral("- Code review: point at the exact line and rule from CONTEXT, and give the corrected statement."),
    QStringLiteral("- Query plans: name the costliest operator and the index or rewrite that removes it."),
    QStringLiteral("- Deployment: check the rules in CONTEXT before the script and say which of them a change "
                   "breaks."),
    QStringLiteral("- Shell: write Azure CLI as a single line. Prefer az over PowerShell unless the user asks. Never "
                   "include subscription keys or tokens. With its actions: run_command runs a line in the tab on show "
                   "and gives back what it printed, read_output reads the tab's newest lines, paste_command types a "
                   "line without running it, list_subscriptions and use_subscription switch subscriptions, open_shell "
                   "opens a tab, and save_command keeps a line. Read what a command printed before saying what "
                   "happened."),
}.join(QStringLiteral("\r\n"));

AssistantContext AssistantPrompt::scrub(const AssistantContext &c)
{
    auto clean = [](const OptionalString &value) -> OptionalString {
        if (isBlank(value))
            return std::nullopt;
        return Core::SecretScrubber::scrub(*value);
    };
    return AssistantContext {Core::SecretScrubber::scrub(c.tool.value_or(QString())), clean(c.platform),
        clean(c.dialect), clean(c.signedInAs), clean(c.server), clean(c.database), clean(c.target), clean(c.selection),
        clean(c.objects), clean(c.differences), clean(c.statistics), clean(c.rules), clean(c.output)};
}

void AssistantPrompt::line(QString &builder, const QString &name, const OptionalString &value)
{
    if (isBlank(value))
        return;
    builder += name + QStringLiteral(": ") + value->trimmed() + CrLf;
}

QString AssistantPrompt::fit(const QString &value, qsizetype budget)
{
    if (value.size() <= budget)
        return value;
    const qsizetype cut = std::max<qsizetype>(0, budget - (TrimNote.size() + 1));
    const qsizetype start = std::min(value.size() - 1, cut);
    const qsizetype idx = value.lastIndexOf(u'\n', start);
    if (idx > 0)
        return value.left(idx) + u'\n' + TrimNote;
    return TrimNote;
}

QString AssistantPrompt::contextBlock(const AssistantContext &context, const QString &task)
{
    const AssistantContext c = scrub(context);

    QString head = QStringLiteral("CONTEXT") + CrLf;
    head += QStringLiteral("Tool: ") + c.tool.value_or(QString()) + CrLf;
    line(head, QStringLiteral("Platform"), c.platform);
    line(head, QStringLiteral("Dialect"), c.dialect);
    line(head, QStringLiteral("Signed in as"), c.signedInAs);
    if (!isBlank(c.server) || !isBlank(c.database)) {
        QStringList parts;
        if (!isBlank(c.server))
            parts << QStringLiteral("server ") + *c.server;
        if (!isBlank(c.database))
            parts << QStringLiteral("database ") + *c.database;
        head += QStringLiteral("Connection: ") + parts.join(QStringLiteral(", ")) + CrLf;
    }
    line(head, QStringLiteral("Target"), c.target);
    line(head, QStringLiteral("Selection"), c.selection);

    const QString tail
        = QStringLiteral("Task: ") + Core::SecretScrubber::scrub(task).trimmed() + QStringLiteral("\nEND CONTEXT");

    struct Section {
        QString name;
        QString value;
    };
    QList<Section> sections;
    const std::pair<const char *, const OptionalString *> all[] = {{"Objects", &c.objects},
        {"Differences", &c.differences}, {"Statistics", &c.statistics}, {"Rules", &c.rules}, {"Output", &c.output}};
    for (const auto &[name, value] : all)
        if (!isBlank(*value))
            sections.append({QString::fromLatin1(name), (*value)->trimmed()});

    QString body;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        qsizetype rest = 0;
        for (qsizetype j = i + 1; j < sections.size(); ++j)
            rest += std::min<qsizetype>(SectionReserve, sections[j].name.size() + sections[j].value.size() + 3);
        const auto &s = sections[i];
        const qsizetype budget = BlockBudget - head.size() - tail.size() - body.size() - rest - s.name.size() - 3;
        if (s.value.size() > budget && budget <= TrimNote.size())
            continue;
        body += s.name + QStringLiteral(":\n") + fit(s.value, budget) + u'\n';
    }

    QString block = head + body + tail;
    block.replace(CrLf, QStringLiteral("\n"));
    return block;
}

} // namespace Tarnwick::Assistant
