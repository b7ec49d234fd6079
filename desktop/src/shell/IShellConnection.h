#pragma once

#include "core/async/Completion.h"
#include "shell/ShellKind.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace Tarnwick::Shell {

// Receives the shell's output, already decoded, in order; called from the connection's own
// thread, one call at a time, and returns when the text has been taken.
using OutputWriter = std::function<void(const QString &text)>;

// Receives a progress sentence (without final punctuation) while a connection opens.
using StatusWriter = std::function<void(const QString &text)>;

// One open shell, as a tab talks to it.
class IShellConnection {
public:
    virtual ~IShellConnection() = default;

    // Hands the text to the shell as typed input, in call order.
    virtual QCoro::Task<void> sendAsync(QString text, std::stop_token stop) = 0;

    // Tells the shell's terminal its new size.
    virtual QCoro::Task<void> resizeAsync(int columns, int rows, std::stop_token stop) = 0;

    // Completes when the shell ends; fails with the reason when the connection is lost.
    virtual Core::Completion<void> completion() const = 0;

    // Closes the shell and its transport; completion() ends afterwards.
    virtual QCoro::Task<void> disposeAsync() = 0;

    // The Cloud Shell kind behind this connection; none for a local shell.
    virtual std::optional<ShellKind> shell() const { return std::nullopt; }
};

// Produces the open connection of a tab: called once with the screen's size, the tab's writers
// and its cancellation; throws with a finished sentence when the shell cannot be opened.
using ShellOpener = std::function<QCoro::Task<std::shared_ptr<IShellConnection>>(
    int columns, int rows, OutputWriter output, StatusWriter status, std::stop_token stop)>;

} // namespace Tarnwick::Shell
