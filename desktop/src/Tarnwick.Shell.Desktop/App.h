#pragma once

#include "Tarnwick.Shell.Desktop/commands/CommandStore.h"
#include "Tarnwick.Shell.Desktop/ShellServices.h"
#include "Tarnwick.Shell.Desktop/ViewModels/MainViewModel.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

class QGuiApplication;

namespace Tarnwick::Core {
class IProfilePhotoService;
class ISignInService;
} // namespace Tarnwick::Core

namespace Tarnwick::Desktop {
class AccountViewModel;
class SettingsStore;
} // namespace Tarnwick::Desktop

namespace Tarnwick::Shell::Desktop {

// The composition root: builds every long-lived object of the run once, in a fixed order, and
// shows the main window. Everything it builds lives as long as it does.
class App {
public:
    // The name crash reports and the crash window give the program.
    static inline const QString ApplicationName = QStringLiteral("Tarnwick Shell");

    // The outside services the program talks to; each one left empty is the real one. The UI
    // check runs the program over fakes of them.
    struct Outside {
        std::shared_ptr<Core::ISignInService> signIn;
        std::shared_ptr<Core::IProfilePhotoService> photos;
        ShellServices::SubscriptionFactory subscriptions;
    };

    // What the process sets before the toolkit's application is made: its name, version and style.
    static void prepareProcess(const QString &version);

    // Throws with a finished sentence when the program cannot be put together.
    explicit App(QGuiApplication &application, Outside outside = {});
    ~App();
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    ViewModels::MainViewModel *mainViewModel() const { return m_mainViewModel.get(); }
    QQuickWindow *mainWindow() const { return m_mainWindow; }

    // The window a dialog is owned by: the most recently opened window still open, else the main one.
    QWindow *dialogOwner() const;

private:
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Tarnwick::Desktop::SettingsStore> m_settings;
    std::unique_ptr<Tarnwick::Desktop::AccountViewModel> m_account;
    std::unique_ptr<CommandStore> m_commands;
    std::shared_ptr<ShellServices> m_services;
    std::unique_ptr<ViewModels::MainViewModel> m_mainViewModel;
    QPointer<QQuickWindow> m_mainWindow;
};

} // namespace Tarnwick::Shell::Desktop
