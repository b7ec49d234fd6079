#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <stop_token>

namespace Tarnwick::Desktop {

class AsyncCommand;

// The companion of an AsyncCommand: executable while a run is under way and not yet cancelled;
// executing it stops that run's token.
class CancelCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by its AsyncCommand.")
    Q_PROPERTY(bool canExecute READ canExecute NOTIFY canExecuteChanged)

public:
    explicit CancelCommand(AsyncCommand *command);

    bool canExecute() const;
    Q_INVOKABLE void execute(const QVariant &parameter = {});

signals:
    void canExecuteChanged();

private:
    AsyncCommand *m_command;
};

// An asynchronous command: refuses a second run while one is under way; its failures (other than a
// cancellation) go to the UI failure handler, never through a QML frame.
class AsyncCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a view model.")
    Q_PROPERTY(bool canExecute READ canExecute NOTIFY canExecuteChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool isCancellationRequested READ isCancellationRequested NOTIFY isCancellationRequestedChanged)
    Q_PROPERTY(Tarnwick::Desktop::CancelCommand *cancelCommand READ cancelCommand CONSTANT)

public:
    using Body = std::function<QCoro::Task<void>(QVariant parameter, std::stop_token stop)>;

    explicit AsyncCommand(Body body, QObject *parent = nullptr);
    // A body without cancellation: the companion cancel command never becomes executable.
    static AsyncCommand *withoutCancel(std::function<QCoro::Task<void>(QVariant)> body, QObject *parent = nullptr);

    bool canExecute() const { return !m_running && (!m_canRun || m_canRun()); }
    // A condition of the owner that must also hold; the owner calls refreshCanExecute when it may have changed.
    void setCanRun(std::function<bool()> condition);
    void refreshCanExecute() { emit canExecuteChanged(); }
    bool isRunning() const { return m_running; }
    bool isCancellationRequested() const { return m_stop && m_stop->stop_requested(); }
    bool supportsCancel() const { return m_supportsCancel; }
    CancelCommand *cancelCommand() { return &m_cancel; }

    // Starts a run unless one is under way.
    Q_INVOKABLE void execute(const QVariant &parameter = {});
    // Starts a run and completes with it (its failure rethrown); refused runs complete at once.
    QCoro::Task<void> executeAsync(QVariant parameter = {});
    // Stops the running run's token.
    void cancel();

signals:
    void canExecuteChanged();
    void isRunningChanged();
    void isCancellationRequestedChanged();

private:
    void setRunning(bool running);

    Body m_body;
    std::function<bool()> m_canRun;
    bool m_supportsCancel = true;
    bool m_running = false;
    std::shared_ptr<std::stop_source> m_stop;
    CancelCommand m_cancel;
};

} // namespace Tarnwick::Desktop
