#pragma once

#include <desktop-ui/mvvm/ViewModelBase.h>
#include <shell/tab/ShellTab.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace Tarnwick::Shell::Desktop::ViewModels {

// One tab as the window shows it: its title, its state in words, and its terminal's tab.
class ShellTabViewModel : public Tarnwick::Desktop::ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the main view model.")
    Q_PROPERTY(Tarnwick::Shell::ShellTab *tab READ tab CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString stateText READ stateText NOTIFY stateTextChanged)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(bool hasEnded READ hasEnded NOTIFY hasEndedChanged)

public:
    using CloseRequest = std::function<QCoro::Task<void>(ShellTabViewModel *tab)>;

    // Takes the tab as a child; its state changes and close requests, raised on any thread, are
    // handled on this object's thread.
    ShellTabViewModel(Shell::ShellTab *tab, CloseRequest closeRequest, QObject *parent = nullptr);

    Shell::ShellTab *tab() const { return m_tab; }
    QString title() const { return m_tab->title(); }
    const QString &stateText() const { return m_stateText; }
    bool isOpen() const { return m_isOpen; }
    bool hasEnded() const { return m_hasEnded; }

    // Reads the tab's state anew.
    void refresh();

signals:
    void stateTextChanged();
    void isOpenChanged();
    void hasEndedChanged();

private:
    Shell::ShellTab *m_tab;
    CloseRequest m_closeRequest;
    QString m_stateText;
    bool m_isOpen = false;
    bool m_hasEnded = false;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
