#include "Tarnwick.Shell.Desktop/App.h"

#include "Tarnwick.Shell.Desktop/windows/ShellWindows.h"
#include "desktop-ui/mvvm/MenuKeys.h"

#include <core/Error.h>
#include <core/net/HttpClient.h>
#include <core/identity/ProfilePhotoService.h>
#include <core/identity/SignInService.h>
#include <core/storage/TarnwickPaths.h>
#include <desktop-ui/account/AccountViewModel.h>
#include <desktop-ui/crash/CrashHandler.h>
#include <desktop-ui/settings/DiagnosticsSwitch.h>
#include <desktop-ui/mvvm/DialogService.h>
#include <desktop-ui/settings/SettingsStore.h>
#include <desktop-ui/settings/ThemeSwitcher.h>
#include <desktop-ui/mvvm/WindowIcon.h>

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTimer>
#include <chrono>

namespace Tarnwick::Shell::Desktop {

namespace {

QString dataFile(const QString &name)
{
    return QDir(Core::TarnwickPaths::appDataFolder()).filePath(name);
}

} // namespace

void App::prepareProcess(const QString &version)
{
    QCoreApplication::setApplicationName(QStringLiteral("TarnwickShell"));
    QCoreApplication::setApplicationVersion(version);
    QQuickStyle::setStyle(QStringLiteral("Universal"));
}

App::App(QGuiApplication &application, Outside outside)
{
    using namespace Tarnwick::Desktop;

    m_settings = std::make_unique<SettingsStore>(dataFile(QStringLiteral("desktop.json")));
    ThemeSwitcher::follow(&application, m_settings.get());
    // Dialogs carry it too.
    QGuiApplication::setWindowIcon(WindowIcon::icon());
    CrashHandler::attach(ApplicationName);
    DiagnosticsSwitch::follow(m_settings.get());

    std::shared_ptr<Core::ISignInService> signIn = outside.signIn;
    if (!signIn)
        signIn = std::make_shared<Core::SignInService>(dataFile(QStringLiteral("account.json")), false);
    std::shared_ptr<Core::IProfilePhotoService> photos = outside.photos;
    if (!photos)
        photos = std::make_shared<Core::ProfilePhotoService>(
            std::make_shared<Core::HttpClient>(std::chrono::milliseconds(std::chrono::seconds(20))));
    m_account = std::make_unique<AccountViewModel>(signIn, m_settings.get(), photos);
    m_commands = std::make_unique<CommandStore>(dataFile(QStringLiteral("shell-desktop.json")));

    m_engine = std::make_unique<QQmlEngine>();
    DialogService::prepareEngine(*m_engine);
    // Asked anew for every dialog, so a dialog follows whichever window is in front of the user.
    auto dialogs = std::make_shared<DialogService>([this] { return dialogOwner(); }, m_engine.get());

    auto windows = std::make_shared<ShellWindows>([this] { return dialogOwner(); }, m_engine.get());

    m_services = std::make_shared<ShellServices>(
        m_account.get(), m_settings.get(), m_commands.get(), dialogs, windows, nullptr, outside.subscriptions);
    m_mainViewModel = std::make_unique<ViewModels::MainViewModel>(m_services);

    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Tarnwick/Shell/Desktop/Views/MainWindow.qml")));
    if (component.isError())
        throw Core::Error(QStringLiteral("The main window could not be built: ") + component.errorString());
    QObject *object = component.createWithInitialProperties(
        {{QStringLiteral("viewModel"), QVariant::fromValue(m_mainViewModel.get())}});
    m_mainWindow = qobject_cast<QQuickWindow *>(object);
    if (!m_mainWindow) {
        delete object;
        throw Core::Error(QStringLiteral("The main window could not be built: ") + component.errorString());
    }
    QQmlEngine::setObjectOwnership(m_mainWindow, QQmlEngine::CppOwnership);
    CrashHandler::setMainWindow(m_mainWindow);
    Tarnwick::Desktop::MenuKeys::attach(m_mainWindow);
    m_mainWindow->show();

    // After the window is up and the composition has returned.
    QTimer::singleShot(0, m_mainViewModel.get(), [model = m_mainViewModel.get()] {
        Core::startDetached(model->startAsync(), QStringLiteral("MainViewModel.startAsync"));
    });
}

App::~App()
{
    delete m_mainWindow.data();
}

QWindow *App::dialogOwner() const
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->isVisible())
            return *it;
    }
    return m_mainWindow;
}

} // namespace Tarnwick::Shell::Desktop
