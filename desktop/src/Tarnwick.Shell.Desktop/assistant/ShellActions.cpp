#include "Tarnwick.Shell.Desktop/assistant/ShellActions.h"

#include <shell/terminal/TerminalScreen.h>
#include <shell/terminal/TerminalSnapshot.h>

#include "Tarnwick.Shell.Desktop/ShellServices.h"
#include "Tarnwick.Shell.Desktop/ViewModels/MainViewModel.h"
#include "Tarnwick.Shell.Desktop/ViewModels/ShellTabViewModel.h"
#include "Tarnwick.Shell.Desktop/ViewModels/SubscriptionItemViewModel.h"
#include "Tarnwick.Shell.Desktop/commands/CommandStore.h"

#include <desktop-ui/assistant/AssistantBlocks.h>
#include <desktop-ui/mvvm/ErrorText.h>
#include <core/async/Async.h>
#include <core/text/UnicodeText.h>
#include <shell/commands/SavedCommands.h>
#include <shell/tab/ShellTab.h>

#include <QPointer>
#include <QSet>
#include <atomic>
#include <chrono>

#include <algorithm>

namespace Tarnwick::Shell::Desktop {

namespace {

QString trimEnd(QString text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    return text;
}

} // namespace

int ShellActions::lastRow(const Terminal::TerminalScreen &screen)
{
    const Terminal::TerminalSnapshot snapshot = screen.snapshot(0);
    return snapshot.scrollbackCount() + snapshot.cursorRow();
}

QString ShellActions::screenText(const Terminal::TerminalScreen &screen, int lines)
{
    const int last = lastRow(screen);
    if (last < 0)
        return {};
    return cap(trimEnd(screen.text(std::max(last - lines + 1, 0), 0, last, screen.columns())));
}

QString ShellActions::cap(const QString &text)
{
    if (text.size() <= MaxText)
        return text;
    return QStringLiteral("(earlier lines left out)\n") + text.right(MaxText);
}

} // namespace Tarnwick::Shell::Desktop

namespace Tarnwick::Shell::Desktop {

using Assistant::AssistantAction;
using Assistant::AssistantCall;
using ViewModels::MainViewModel;
using ViewModels::ShellTabViewModel;

namespace {

using Clock = std::chrono::steady_clock;

struct Arguments {
    QList<Tarnwick::Desktop::JsonMember> members;

    // The first member name given twice: the bubble shows both, the copy button offers one and a
    // tool would read the other, so such a call is not run at all.
    std::optional<QString> repeated() const
    {
        QSet<QString> seen;
        for (const auto &m : members) {
            if (seen.contains(m.name))
                return m.name;
            seen.insert(m.name);
        }
        return std::nullopt;
    }

    const Tarnwick::Desktop::JsonMember *find(const QString &name) const
    {
        for (const auto &m : members) {
            if (m.name == name)
                return &m;
        }
        return nullptr;
    }
    // A string's trimmed text; nothing for a missing, non-string or blank value.
    std::optional<QString> text(const QString &name) const
    {
        const auto *m = find(name);
        if (!m || !m->isString || m->text.trimmed().isEmpty())
            return std::nullopt;
        return m->text.trimmed();
    }
    // A number written as a whole number that fits 32 bits; else the default.
    int integer(const QString &name, int fallback) const
    {
        const auto *m = find(name);
        if (!m || m->isString)
            return fallback;
        bool ok = false;
        const int value = m->raw.toInt(&ok);
        return ok ? value : fallback;
    }
};

Arguments parse(const QString &json)
{
    if (!Tarnwick::Desktop::AssistantBlocks::isJson(json.trimmed().isEmpty() ? QStringLiteral("{}") : json))
        throw Core::Error(QStringLiteral("The action's arguments are not valid JSON."));
    return {Tarnwick::Desktop::AssistantBlocks::members(json).value_or(QList<Tarnwick::Desktop::JsonMember> {})};
}

// The cursor's line counted from the first line the screen ever held, which only grows as output
// arrives even once the scrollback is full, and the lines dropped from the top so far, both of
// one moment.
struct LinePosition {
    std::int64_t line = 0;
    std::int64_t dropped = 0;
};

LinePosition linePosition(const Terminal::TerminalScreen &screen)
{
    for (;;) {
        const std::int64_t dropped = screen.droppedLines();
        const int row = ShellActions::lastRow(screen);
        if (screen.droppedLines() == dropped)
            return {dropped + row, dropped};
    }
}

QString closedText(const QString &title)
{
    return title + QStringLiteral(" has closed. Use open_shell to open another.");
}

// The tab on show when it is open; else the sentence saying why not.
ShellTabViewModel *openTab(MainViewModel *main, QString &message)
{
    message.clear();
    ShellTabViewModel *tab = main->selectedTab();
    if (!tab) {
        message = QStringLiteral("No tab is open. Use open_shell first.");
        return nullptr;
    }
    const int state = tab->tab()->state();
    if (state == 1)
        return tab;
    message = state == 2 ? closedText(tab->tab()->title())
                         : tab->tab()->title() + QStringLiteral(" is still opening. Try again in a moment.");
    return nullptr;
}


QCoro::Task<QString> listSubscriptionsAsync(MainViewModel *main)
{
    if (main->subscriptions()->count() == 0)
        co_await main->loadSubscriptionsAsync();
    QStringList lines;
    for (int i = 0; i < main->subscriptions()->count(); ++i) {
        const auto &s = main->subscriptions()->itemAt<ViewModels::SubscriptionItemViewModel>(i)->subscription();
        lines << s.name + QStringLiteral(" (") + s.id + QStringLiteral(", ") + s.state + u')';
    }
    if (!lines.isEmpty())
        co_return lines.join(u'\n');
    if (const auto note = main->subscriptionsNote())
        co_return QStringLiteral("No subscriptions are listed: ") + *note;
    co_return QStringLiteral("No subscriptions are listed. Sign in first.");
}

QCoro::Task<QString> useSubscriptionAsync(MainViewModel *main, std::optional<QString> wanted, std::stop_token stop)
{
    if (!wanted)
        co_return QStringLiteral("Give the subscription's name or id.");
    if (const auto problem = ShellActions::lineProblem(*wanted, u"The subscription's name or id"))
        co_return *problem;
    if (main->subscriptions()->count() == 0)
        co_await main->loadSubscriptionsAsync();
    ViewModels::SubscriptionItemViewModel *found = nullptr;
    for (int i = 0; i < main->subscriptions()->count() && !found; ++i) {
        auto *item = main->subscriptions()->itemAt<ViewModels::SubscriptionItemViewModel>(i);
        if (item->subscription().id.compare(*wanted, Qt::CaseInsensitive) == 0
            || item->subscription().name.compare(*wanted, Qt::CaseInsensitive) == 0)
            found = item;
    }
    if (!found)
        co_return QStringLiteral("No subscription called ") + *wanted
            + QStringLiteral(". Use list_subscriptions to see them.");
    QString message;
    ShellTabViewModel *tab = openTab(main, message);
    if (!tab)
        co_return message;
    main->setSelectedSubscription(found);
    const QString line = SavedCommands::useSubscription(tab->tab()->shell(), found->subscription().id);
    // The id comes from the subscription list, not from the model; it is typed all the same.
    if (const auto problem = ShellActions::lineProblem(line, u"The subscription's id"))
        co_return *problem;
    co_return co_await ShellActions::sendAndReadAsync(tab, line, 15, stop);
}

QCoro::Task<QString> openShellAsync(MainViewModel *main, std::optional<QString> shell)
{
    const QString word = shell.value_or(QString()).toLower();
    Tarnwick::Desktop::AsyncCommand *command = word == QLatin1String("bash") ? main->openBashCommand()
        : word == QLatin1String("pwsh")                                      ? main->openPowerShellCommand()
        : word == QLatin1String("local")                                     ? main->openLocalCommand()
                                                                             : nullptr;
    if (!command)
        co_return QStringLiteral("Give the shell to open: bash, pwsh or local.");
    co_await command->executeAsync();
    if (const auto error = main->error())
        co_return QStringLiteral("Not opened: ") + *error;
    ShellTabViewModel *tab = main->selectedTab();
    if (!tab)
        co_return QStringLiteral("Not opened.");
    const int state = tab->tab()->state();
    if (state == 2)
        co_return closedText(tab->tab()->title());
    co_return QStringLiteral("Opened ") + tab->tab()->title() + QStringLiteral("; it is ")
        + (state == 1 ? QStringLiteral("open") : QStringLiteral("still opening"))
        + QStringLiteral(". Wait a moment before running a command in it.");
}

QCoro::Task<QString> saveAsync(
    MainViewModel *main, std::shared_ptr<ShellServices> services, std::optional<QString> name, std::optional<QString> command)
{
    if (!command)
        co_return QStringLiteral("Give the command to save.");
    if (const auto problem = ShellActions::lineProblem(*command))
        co_return *problem;
    if (name) {
        if (const auto problem = ShellActions::lineProblem(*name, u"The name"))
            co_return *problem;
    }
    // The store drops entries that break the rules when it next reads its file: refuse them now.
    if (const auto problem = SavedCommands::problem(*command))
        co_return QStringLiteral("Not saved: ") + *problem;
    const QString text = *command;
    const bool yes = co_await MainViewModel::mayStoreAsync(services, text);
    if (!yes)
        co_return QStringLiteral("Not saved: the user said no to saving a command that looks as if it holds a "
                                 "password, key or token.");
    const SavedCommand saved {name.value_or(QString()), *command};
    try {
        services->commands().save(saved);
    } catch (const Core::OperationCanceled &) {
        throw;
    } catch (...) {
        co_return QStringLiteral("Not saved: ") + Tarnwick::Desktop::ErrorText::shortText(std::current_exception());
    }
    main->loadCommands();
    co_return (QStringLiteral("Saved ") + (name ? *name : *command)).trimmed() + QStringLiteral(" in the saved commands.");
}

} // namespace

const Assistant::ReadOnlyList<AssistantAction> &ShellActions::tools()
{
    static const auto list = Assistant::makeList<AssistantAction>({
        {QStringLiteral("run_command"),
            QStringLiteral("Runs a command in the tab on show and gives back what it printed. One line; for Azure, prefer az."),
            QStringLiteral(R"({"type":"object","properties":{"command":{"type":"string","description":"The command, on one line."},"waitSeconds":{"type":"integer","description":"How long to wait for the output, 1 to 60; 15 when left out."}},"required":["command"]})"),
            true},
        {QStringLiteral("read_output"),
            QStringLiteral("Reads the newest lines the tab on show has printed, scrollback included."),
            QStringLiteral(R"({"type":"object","properties":{"lines":{"type":"integer","description":"How many lines, up to 400; 100 when left out."}}})"),
            false},
        {QStringLiteral("paste_command"),
            QStringLiteral("Types a command into the tab on show without running it, so the user can look at it and press Enter."),
            QStringLiteral(R"({"type":"object","properties":{"command":{"type":"string","description":"The command, on one line."}},"required":["command"]})"),
            false},
        {QStringLiteral("list_subscriptions"),
            QStringLiteral("Lists the subscriptions the account can see, with their ids and states."),
            QStringLiteral(R"({"type":"object","properties":{}})"), false},
        {QStringLiteral("use_subscription"),
            QStringLiteral("Makes a subscription the current one in the tab on show, with az account set and, in PowerShell, Set-AzContext."),
            QStringLiteral(R"({"type":"object","properties":{"subscription":{"type":"string","description":"The subscription's name or id."}},"required":["subscription"]})"),
            true},
        {QStringLiteral("open_shell"),
            QStringLiteral("Opens a new tab: Cloud Shell in Bash or PowerShell, or a terminal on this machine."),
            QStringLiteral(R"({"type":"object","properties":{"shell":{"type":"string","enum":["bash","pwsh","local"],"description":"bash or pwsh for Cloud Shell, local for this machine."}},"required":["shell"]})"),
            false},
        {QStringLiteral("save_command"),
            QStringLiteral("Saves a one line command with a short name, in the saved commands list."),
            QStringLiteral(R"({"type":"object","properties":{"name":{"type":"string","description":"A short name to show."},"command":{"type":"string","description":"The command, on one line."}},"required":["command"]})"),
            true},
    });
    return list;
}

Tarnwick::Desktop::AssistantActions ShellActions::create(MainViewModel *main, std::shared_ptr<ShellServices> services)
{
    Tarnwick::Desktop::AssistantActions actions;
    actions.offered = tools();
    actions.run = [main, services](AssistantCall call, std::stop_token stop) {
        return runAsync(main, services, std::move(call), std::move(stop));
    };
    return actions;
}

std::optional<QString> ShellActions::lineProblem(const QString &text, QStringView what)
{
    const auto hidden = Core::UnicodeText::firstRefused(text);
    if (!hidden)
        return std::nullopt;
    return what.toString() + QStringLiteral(" holds a line break or another control or invisible character (")
        + Core::UnicodeText::codePointName(*hidden)
        + QStringLiteral("). Give it as one plain line, so that what the user approves is exactly what is typed.");
}

QCoro::Task<QString> ShellActions::runAsync(
    MainViewModel *main, std::shared_ptr<ShellServices> services, AssistantCall call, std::stop_token stop)
{
    const Arguments args = parse(call.arguments);
    const QString &name = call.name;
    const auto &offered = *tools();
    const bool known = std::any_of(offered.begin(), offered.end(), [&](const AssistantAction &a) { return a.name == name; });
    if (!known)
        co_return QStringLiteral("There is no action called ") + name + u'.';
    if (const auto repeated = args.repeated())
        co_return QStringLiteral("The arguments give ") + *repeated
            + QStringLiteral(" more than once, so nothing was done. Give each argument once.");
    if (name == QLatin1String("run_command")) {
        const auto command = args.text(QStringLiteral("command"));
        const int waitSeconds = std::clamp(args.integer(QStringLiteral("waitSeconds"), 15), 1, 60);
        if (!command)
            co_return QStringLiteral("Give the command to run.");
        if (const auto problem = lineProblem(*command))
            co_return *problem;
        QString message;
        ShellTabViewModel *tab = openTab(main, message);
        if (!tab)
            co_return message;
        co_return co_await sendAndReadAsync(tab, *command, waitSeconds, stop);
    }
    if (name == QLatin1String("read_output")) {
        ShellTabViewModel *tab = main->selectedTab();
        if (!tab)
            co_return QStringLiteral("No tab is open. Use open_shell first.");
        const int lines = std::clamp(args.integer(QStringLiteral("lines"), 100), 1, 400);
        co_return screenText(*tab->tab()->screen(), lines);
    }
    if (name == QLatin1String("paste_command")) {
        const auto command = args.text(QStringLiteral("command"));
        if (!command)
            co_return QStringLiteral("Give the command to paste.");
        if (const auto problem = lineProblem(*command))
            co_return *problem;
        QString message;
        ShellTabViewModel *tab = openTab(main, message);
        if (!tab)
            co_return message;
        // Only a shell at its prompt takes the text as a line to edit; a running program would
        // take it as its answer.
        if (!atPrompt(*tab->tab()->screen()))
            co_return tab->tab()->title()
                + QStringLiteral(" is busy: it is not at an empty shell prompt, so nothing was pasted. Let the "
                                 "running program finish (or stop it), or clear the typed line, then try again; "
                                 "read_output shows the tab.");
        tab->tab()->paste(*command);
        co_return QStringLiteral("Pasted into ") + tab->tab()->title()
            + QStringLiteral(", not run. The user can press Enter to run it.");
    }
    if (name == QLatin1String("list_subscriptions"))
        co_return co_await listSubscriptionsAsync(main);
    if (name == QLatin1String("use_subscription")) {
        const auto wanted = args.text(QStringLiteral("subscription"));
        co_return co_await useSubscriptionAsync(main, wanted, stop);
    }
    if (name == QLatin1String("open_shell")) {
        const auto shell = args.text(QStringLiteral("shell"));
        co_return co_await openShellAsync(main, shell);
    }
    co_return co_await saveAsync(main, services, args.text(QStringLiteral("name")), args.text(QStringLiteral("command")));
}

bool ShellActions::atPrompt(const Terminal::TerminalScreen &screen)
{
    const Terminal::TerminalSnapshot snapshot = screen.snapshot(0);
    const int row = snapshot.scrollbackCount() + snapshot.cursorRow();
    const QString text = trimEnd(screen.text(row, 0, row, screen.columns()));
    const QString before
        = snapshot.cursorColumn() >= text.size() ? text : trimEnd(text.left(snapshot.cursorColumn()));
    if (before.isEmpty() || before.size() != text.size())
        return false;
    // Beside the classic ends, those of common prompt themes. All lie below U+10000, so the last
    // unit is the last code point whenever it can be one of them.
    return QStringView(u"$>#%:\u276F\u279C\u2192\u03BB\u00BB\u203A").contains(before.back());
}

QCoro::Task<QString> ShellActions::sendAndReadAsync(
    ShellTabViewModel *tab, QString line, int waitSeconds, std::stop_token stop)
{
    QPointer<ShellTabViewModel> guard(tab);
    const std::shared_ptr<Terminal::TerminalScreen> screen = tab->tab()->screen();
    const auto deadline = Clock::now() + std::chrono::seconds(waitSeconds);
    const std::chrono::milliseconds poll(PollMs);
    while (Clock::now() < deadline && !atPrompt(*screen))
        co_await Core::delay(poll, stop);
    if (!atPrompt(*screen))
        co_return QStringLiteral("The shell is still busy with the last command after %1 seconds. Wait for it to "
                                 "finish, or stop it, then try again; read_output shows the tab.")
            .arg(waitSeconds);
    if (!guard)
        co_return QStringLiteral("The tab has closed.");

    // Written on the thread that feeds the screen, read here.
    struct Watch {
        std::atomic<bool> changed {false};
        std::atomic<Clock::rep> lastChange {0};
    };
    auto watch = std::make_shared<Watch>();
    watch->lastChange = Clock::now().time_since_epoch().count();
    const std::int64_t start = linePosition(*screen).line;
    const auto id = screen->addChangedHandler([watch] {
        watch->lastChange = Clock::now().time_since_epoch().count();
        watch->changed = true;
    });
    std::exception_ptr failure;
    try {
        tab->tab()->input(line + u'\r');
        const auto quiet = std::chrono::milliseconds(QuietMs);
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline)
                break;
            const auto last = Clock::time_point(Clock::duration(watch->lastChange.load()));
            if (watch->changed && now - last > quiet && linePosition(*screen).line > start && atPrompt(*screen))
                break;
            co_await Core::delay(poll, stop);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    screen->removeChangedHandler(id);
    if (failure)
        std::rethrow_exception(failure);
    if (!watch->changed)
        co_return QStringLiteral("Nothing was printed within %1 seconds. The command may still be running; "
                                 "read_output shows the tab later.")
            .arg(waitSeconds);
    const LinePosition position = linePosition(*screen);
    std::int64_t end = position.line;
    if (end > start && atPrompt(*screen))
        --end;
    // Back to rows counted from the oldest line still held; rows that have left the scrollback are gone.
    const auto row = [&](std::int64_t line) { return int(std::max<std::int64_t>(line - position.dropped, 0)); };
    co_return cap(trimEnd(screen->text(row(std::min(start, end)), 0, row(end), screen->columns())));
}

} // namespace Tarnwick::Shell::Desktop
