#pragma once

#include <desktop-ui/assistant/AssistantActions.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Shell::Terminal {
class TerminalScreen;
}

namespace Tarnwick::Shell::Desktop {

class ShellServices;
namespace ViewModels {
class MainViewModel;
class ShellTabViewModel;
} // namespace ViewModels

// The assistant's seven tools over the main window, and what it reads of a tab's screen.
class ShellActions {
public:
    ShellActions() = delete;

    static constexpr int MaxText = 8192;
    static constexpr int QuietMs = 800;
    static constexpr int PollMs = 100;

    // The tools as offered to the model, in their fixed order.
    static const Assistant::ReadOnlyList<Assistant::AssistantAction> &tools();
    static Tarnwick::Desktop::AssistantActions create(
        ViewModels::MainViewModel *main, std::shared_ptr<ShellServices> services);
    // One call; refusals come back as sentences, invalid JSON arguments throw.
    static QCoro::Task<QString> runAsync(ViewModels::MainViewModel *main, std::shared_ptr<ShellServices> services,
        Assistant::AssistantCall call, std::stop_token stop);
    // Types the line and returns what it printed once the output settles at a prompt.
    static QCoro::Task<QString> sendAndReadAsync(
        ViewModels::ShellTabViewModel *tab, QString line, int waitSeconds, std::stop_token stop);
    // The cursor row holds a prompt ending in $ > # % : or a prompt theme's ❯ ➜ → λ » ›, with nothing
    // after the cursor.
    static bool atPrompt(const Terminal::TerminalScreen &screen);
    // Why a text cannot be typed as the one line the user approves (it holds a control, format or
    // separator character other than a joiner, judged by code point), or no value; what names the text
    // in the sentence.
    static std::optional<QString> lineProblem(const QString &text, QStringView what = u"The command");

    // The cursor's row counted from the oldest scrollback line.
    static int lastRow(const Terminal::TerminalScreen &screen);
    // The last lines up to the cursor row (none below it), trailing blanks trimmed, capped.
    static QString screenText(const Terminal::TerminalScreen &screen, int lines);
    // At most MaxText characters: a longer text keeps its end after a note.
    static QString cap(const QString &text);
};

} // namespace Tarnwick::Shell::Desktop
