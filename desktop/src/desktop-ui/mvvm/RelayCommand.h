#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace Tarnwick::Desktop {

// A command that runs at once on the UI thread, with an optional rule for when it can.
class RelayCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a view model.")
    Q_PROPERTY(bool canExecute READ canExecute NOTIFY canExecuteChanged)

public:
    using Body = std::function<void(const QVariant &parameter)>;

    explicit RelayCommand(Body body, std::function<bool()> canRun = nullptr, QObject *parent = nullptr);

    bool canExecute() const { return !m_canRun || m_canRun(); }
    // The owner calls it when the rule may have changed.
    void refreshCanExecute() { emit canExecuteChanged(); }
    // Runs the body when it can; failures stop here (logged), never reaching a QML frame.
    Q_INVOKABLE void execute(const QVariant &parameter = {});

signals:
    void canExecuteChanged();

private:
    Body m_body;
    std::function<bool()> m_canRun;
};

} // namespace Tarnwick::Desktop
