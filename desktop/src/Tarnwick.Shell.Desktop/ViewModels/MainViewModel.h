#pragma once

#include "ShellTabList.h"
#include "ShellTabViewModel.h"

#include <desktop-ui/AccountViewModel.h>
#include <desktop-ui/AsyncCommand.h>
#include <desktop-ui/SettingsViewModel.h>
#include <desktop-ui/ViewModelBase.h>
#include <shell/ShellKind.h>

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace Tarnwick::Shell::Desktop {
class ShellServices;
}

namespace Tarnwick::Shell::Desktop::ViewModels {

// The state and commands of the main window: the open tabs and the commands that open, show and
// close them.
class MainViewModel : public Tarnwick::Desktop::ViewModelBase {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the program.")
    Q_PROPERTY(Tarnwick::Shell::Desktop::ViewModels::ShellTabList *tabs READ tabs CONSTANT)
    Q_PROPERTY(Tarnwick::Shell::Desktop::ViewModels::ShellTabViewModel *selectedTab READ selectedTab WRITE
            setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool hasTabs READ hasTabs NOTIFY hasTabsChanged)
    Q_PROPERTY(bool hasSelectedTab READ hasSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)
    Q_PROPERTY(QVariant message READ messageValue NOTIFY messageChanged)
    Q_PROPERTY(Tarnwick::Desktop::AccountViewModel *account READ account CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openCloudShellCommand READ openCloudShellCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openBashCommand READ openBashCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openPowerShellCommand READ openPowerShellCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *openLocalCommand READ openLocalCommand CONSTANT)
    Q_PROPERTY(Tarnwick::Desktop::AsyncCommand *closeTabCommand READ closeTabCommand CONSTANT)

public:
    static constexpr int Columns = 120;
    static constexpr int Rows = 32;

    explicit MainViewModel(std::shared_ptr<ShellServices> services, QObject *parent = nullptr);

    ShellTabList *tabs() const { return m_tabs; }
    ShellTabViewModel *selectedTab() const { return m_selectedTab; }
    void setSelectedTab(ShellTabViewModel *tab);
    bool hasTabs() const { return m_tabs->count() > 0; }
    bool hasSelectedTab() const { return m_selectedTab != nullptr; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error);
    const std::optional<QString> &message() const { return m_message; }
    void setMessage(std::optional<QString> message);
    Tarnwick::Desktop::AccountViewModel *account() const;
    const std::shared_ptr<ShellServices> &services() const { return m_services; }

    Tarnwick::Desktop::AsyncCommand *openCloudShellCommand();
    Tarnwick::Desktop::AsyncCommand *openBashCommand();
    Tarnwick::Desktop::AsyncCommand *openPowerShellCommand();
    Tarnwick::Desktop::AsyncCommand *openLocalCommand();
    // Can run while a tab is selected (hasSelectedTab) and no close is under way.
    Tarnwick::Desktop::AsyncCommand *closeTabCommand();

    QCoro::Task<void> openCloudShellAsync();
    QCoro::Task<void> openBashAsync();
    QCoro::Task<void> openPowerShellAsync();
    QCoro::Task<void> openAsync(std::optional<Shell::ShellKind> kind);
    QCoro::Task<void> openLocalAsync();
    // Adds the tab, selects it, then opens it; returns when it is open or has ended.
    QCoro::Task<void> showAsync(Shell::ShellTab *tab);
    QCoro::Task<void> closeTabAsync();
    // Asks first (when asked to) only for an open tab; a tab no longer listed is left alone.
    QCoro::Task<void> closeAsync(ShellTabViewModel *tab, bool ask);
    QCoro::Task<void> closeAllAsync();
    QCoro::Task<void> startAsync();

    // "Terminal (<shell file name without folder and extension>)" for the default local shell.
    static QString localTitle();
    // The tab's ending failure means the user has to sign in first.
    static bool needsSignIn(std::exception_ptr failure);

    // For the window: whether closing it needs a question, a tab header's close button, and the
    // close of every tab after the user agreed (allClosed follows).
    Q_INVOKABLE bool anyTabOpen() const;
    Q_INVOKABLE void closeTab(QObject *tab);
    Q_INVOKABLE void closeAll();
    // A settings window's view model over the settings in force, the rules-file row hidden; the
    // window owns it.
    Q_INVOKABLE Tarnwick::Desktop::SettingsViewModel *createSettings() const;

signals:
    void selectedTabChanged();
    void hasTabsChanged();
    void errorChanged();
    void messageChanged();
    void allClosed();

private:
    void announceHasTabs();
    QVariant errorValue() const { return m_error ? QVariant(*m_error) : QVariant(); }
    QVariant messageValue() const { return m_message ? QVariant(*m_message) : QVariant(); }
    Tarnwick::Desktop::AsyncCommand *makeCommand(
        Tarnwick::Desktop::AsyncCommand *&slot, QCoro::Task<void> (MainViewModel::*body)());

    ShellTabList *m_tabs;
    std::shared_ptr<ShellServices> m_services;
    ShellTabViewModel *m_selectedTab = nullptr;
    std::optional<QString> m_error;
    std::optional<QString> m_message;

    Tarnwick::Desktop::AsyncCommand *m_openCloudShellCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_openBashCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_openPowerShellCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_openLocalCommand = nullptr;
    Tarnwick::Desktop::AsyncCommand *m_closeTabCommand = nullptr;
};

} // namespace Tarnwick::Shell::Desktop::ViewModels
