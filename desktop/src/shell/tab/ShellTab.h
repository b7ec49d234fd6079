#pragma once

#include "shell/IShellConnection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <memory>
#include <optional>

namespace Tarnwick::Shell {

namespace Terminal {
class TerminalScreen;
}

// One terminal tab: a screen joined to the shell its opener gives. Lives on the UI thread.
class ShellTab : public QObject {
    Q_OBJECT

public:
    static constexpr int Opening = 0;
    static constexpr int Open = 1;
    static constexpr int Ended = 2;

    ShellTab(QString title, ShellOpener opener, int columns, int rows, QObject *parent = nullptr);
    ~ShellTab() override;

    QString title() const;
    std::shared_ptr<Terminal::TerminalScreen> screen() const;
    // 0 opening, 1 open, 2 ended.
    int state() const;
    // What ended the tab; null for a normal end.
    std::exception_ptr error() const;

    // Opens the tab through its opener; called once.
    QCoro::Task<void> openAsync();
    // Typed text; for an ended tab a request to close it.
    void input(const QString &text);
    // Pasted text, with line ends as Enter and no escapes, bracketed when the shell asked for it.
    void paste(const QString &text);
    void resize(int columns, int rows);
    // Ends the tab silently and closes its shell; failures of the close reach the caller.
    QCoro::Task<void> disposeAsync();

Q_SIGNALS:
    void stateChanged();
    void closeRequested();

private:
    struct Inner;
    static QCoro::Task<void> sendKeysAsync(std::shared_ptr<Inner> inner, std::shared_ptr<IShellConnection> connection);
    static QCoro::Task<void> sendSizeAsync(std::shared_ptr<Inner> inner);
    static QCoro::Task<void> watchAsync(std::shared_ptr<Inner> inner, std::shared_ptr<IShellConnection> connection);
    static void end(const std::shared_ptr<Inner> &inner, std::exception_ptr error, std::optional<QString> message);

    std::shared_ptr<Inner> m_inner;
};

} // namespace Tarnwick::Shell
