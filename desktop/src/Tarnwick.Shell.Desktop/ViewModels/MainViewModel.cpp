#include "Tarnwick.Shell.Desktop/ViewModels/MainViewModel.h"

#include "Tarnwick.Shell.Desktop/assistant/ShellActions.h"
#include "Tarnwick.Shell.Desktop/ShellServices.h"

#include <core/async/Async.h>
#include <core/identity/AuthenticationRequiredException.h>
#include <core/diagnostics/DiagnosticLog.h>
#include <core/Error.h>
#include <core/identity/SignInRequiredException.h>
#include <desktop-ui/mvvm/ErrorText.h>
#include <shell/cloud/CloudShellConnection.h>
#include <shell/local/LocalShellConnection.h>

#include <QFileInfo>
#include <QPointer>
#include <QQmlEngine>

namespace Tarnwick::Shell::Desktop::ViewModels {

namespace {

const QString signInHint
    = QStringLiteral("Sign in with the account button at the top right, then open Cloud Shell again.");

} // namespace

MainViewModel::MainViewModel(std::shared_ptr<ShellServices> services, QObject *parent)
    : ViewModelBase(parent)
    , m_tabs(new ShellTabList(this))
    , m_services(std::move(services))
    , m_subscriptions(new Tarnwick::Desktop::ObjectListModel(this))
    , m_commands(new Tarnwick::Desktop::ObjectListModel(this))
{
    connect(m_services->account(), &Tarnwick::Desktop::ViewModelBase::propertyChanged, this, [this](const QString &name) {
        if (name == QLatin1String("IsSignedIn"))
            Core::startDetached(loadSubscriptionsAsync(), QStringLiteral("MainViewModel.loadSubscriptionsAsync"));
    });
    loadCommands();
    m_assistant = new Tarnwick::Desktop::AssistantViewModel(
        m_services->assistant(), [this] { return assistantContext(); }, nullptr, ShellActions::create(this, m_services),
        this);
}

Tarnwick::Desktop::AccountViewModel *MainViewModel::account() const
{
    return m_services->account();
}

Tarnwick::Desktop::SettingsViewModel *MainViewModel::createSettings() const
{
    auto *settings = new Tarnwick::Desktop::SettingsViewModel(m_services->settings(), false);
    QQmlEngine::setObjectOwnership(settings, QQmlEngine::JavaScriptOwnership);
    return settings;
}

void MainViewModel::setSelectedTab(ShellTabViewModel *tab)
{
    if (m_selectedTab == tab)
        return;
    emit propertyChanging(QStringLiteral("SelectedTab"));
    emit propertyChanging(QStringLiteral("HasTabs"));
    m_selectedTab = tab;
    emit propertyChanged(QStringLiteral("SelectedTab"));
    emit propertyChanged(QStringLiteral("HasTabs"));
    emit selectedTabChanged();
    emit hasTabsChanged();
    if (m_closeTabCommand)
        m_closeTabCommand->refreshCanExecute();
    refreshSelectionCommands();
}

void MainViewModel::announceHasTabs()
{
    emit propertyChanged(QStringLiteral("HasTabs"));
    emit hasTabsChanged();
}

void MainViewModel::setError(std::optional<QString> error)
{
    setField(m_error, std::move(error), QStringLiteral("Error"), [this] { emit errorChanged(); });
}

void MainViewModel::setMessage(std::optional<QString> message)
{
    setField(m_message, std::move(message), QStringLiteral("Message"), [this] { emit messageChanged(); });
}

Tarnwick::Desktop::AsyncCommand *MainViewModel::makeCommand(
    Tarnwick::Desktop::AsyncCommand *&slot, QCoro::Task<void> (MainViewModel::*body)())
{
    if (!slot) {
        slot = Tarnwick::Desktop::AsyncCommand::withoutCancel([this, body](QVariant) { return (this->*body)(); }, this);
    }
    return slot;
}

Tarnwick::Desktop::AsyncCommand *MainViewModel::openCloudShellCommand()
{
    return makeCommand(m_openCloudShellCommand, &MainViewModel::openCloudShellAsync);
}

Tarnwick::Desktop::AsyncCommand *MainViewModel::openBashCommand()
{
    return makeCommand(m_openBashCommand, &MainViewModel::openBashAsync);
}

Tarnwick::Desktop::AsyncCommand *MainViewModel::openPowerShellCommand()
{
    return makeCommand(m_openPowerShellCommand, &MainViewModel::openPowerShellAsync);
}

Tarnwick::Desktop::AsyncCommand *MainViewModel::openLocalCommand()
{
    return makeCommand(m_openLocalCommand, &MainViewModel::openLocalAsync);
}

Tarnwick::Desktop::AsyncCommand *MainViewModel::closeTabCommand()
{
    if (!m_closeTabCommand) {
        makeCommand(m_closeTabCommand, &MainViewModel::closeTabAsync);
        m_closeTabCommand->setCanRun([this] { return m_selectedTab != nullptr; });
    }
    return m_closeTabCommand;
}

QCoro::Task<void> MainViewModel::openCloudShellAsync()
{
    return openAsync(std::nullopt);
}

QCoro::Task<void> MainViewModel::openBashAsync()
{
    return openAsync(Shell::ShellKind::Bash);
}

QCoro::Task<void> MainViewModel::openPowerShellAsync()
{
    return openAsync(Shell::ShellKind::PowerShell);
}

QCoro::Task<void> MainViewModel::openAsync(std::optional<Shell::ShellKind> kind)
{
    const QString title = !kind           ? QStringLiteral("Cloud Shell")
        : *kind == Shell::ShellKind::Bash ? QStringLiteral("Cloud Shell (Bash)")
                                          : QStringLiteral("Cloud Shell (PowerShell)");
    std::shared_ptr<ShellServices> services = m_services;
    Shell::ShellOpener opener
        = [services, kind](int columns, int rows, Shell::OutputWriter output, Shell::StatusWriter status,
              std::stop_token stop) -> QCoro::Task<std::shared_ptr<Shell::IShellConnection>> {
        std::shared_ptr<Shell::CloudShellClient> client = co_await services->getClientAsync(stop);
        std::shared_ptr<Shell::IShellConnection> connection = co_await Shell::CloudShellConnection::openAsync(
            std::move(client), kind, columns, rows, std::move(output), std::move(status), stop, services->connect());
        co_return connection;
    };
    QPointer<Shell::ShellTab> tab = new Shell::ShellTab(title, std::move(opener), Columns, Rows);
    QPointer<MainViewModel> self(this);
    co_await showAsync(tab);
    if (!self || !tab)
        co_return;
    if (tab->state() == Shell::ShellTab::Ended && needsSignIn(tab->error()))
        setError(signInHint);
}

QCoro::Task<void> MainViewModel::openLocalAsync()
{
    Shell::ShellOpener opener = [](int columns, int rows, Shell::OutputWriter output, Shell::StatusWriter,
                                    std::stop_token) -> QCoro::Task<std::shared_ptr<Shell::IShellConnection>> {
        std::shared_ptr<Shell::IShellConnection> connection
            = Shell::LocalShellConnection::start(columns, rows, std::move(output));
        co_return connection;
    };
    co_await showAsync(new Shell::ShellTab(localTitle(), std::move(opener), Columns, Rows));
}

QString MainViewModel::localTitle()
{
    return QStringLiteral("Terminal (") + QFileInfo(Shell::LocalShellConnection::defaultShell().file).completeBaseName()
        + QStringLiteral(")");
}

bool MainViewModel::needsSignIn(std::exception_ptr failure)
{
    // The sign-in failure may come wrapped by the layer that asked for the token.
    for (int depth = 0; failure && depth < 8; ++depth) {
        try {
            std::rethrow_exception(failure);
        } catch (const Core::SignInRequiredException &) {
            return true;
        } catch (const Core::AuthenticationRequiredException &) {
            return true;
        } catch (...) {
        }
        failure = Core::exceptionInner(failure);
    }
    return false;
}

QCoro::Task<void> MainViewModel::showAsync(Shell::ShellTab *tab)
{
    QPointer<Shell::ShellTab> guard(tab);
    auto *item = new ShellTabViewModel(
        tab, [this](ShellTabViewModel *closing) { return closeAsync(closing, false); }, this);
    m_tabs->append(item);
    setSelectedTab(item);
    announceHasTabs();
    setError(std::nullopt);
    setMessage(std::nullopt);
    // The tab is the view model's child; a close while it opens deletes both only later.
    co_await tab->openAsync();
}

QCoro::Task<void> MainViewModel::closeTabAsync()
{
    if (!m_selectedTab)
        co_return;
    co_await closeAsync(m_selectedTab, true);
}

QCoro::Task<void> MainViewModel::closeAsync(ShellTabViewModel *tabArgument, bool ask)
{
    QPointer<ShellTabViewModel> tab(tabArgument);
    QPointer<MainViewModel> self(this);
    // A tab already gone is neither asked about nor disposed twice.
    if (!tab || m_tabs->indexOf(tab) < 0)
        co_return;
    if (ask && tab->isOpen()) {
        const bool cloud = tab->tab()->shell().has_value();
        const QString question = QStringLiteral("Close ") + tab->title() + QStringLiteral("?");
        const QString detail = cloud
            ? QStringLiteral("Anything running in it stops. Files in your clouddrive are kept.")
            : QStringLiteral("Anything running in it stops.");
        std::shared_ptr<ShellServices> services = m_services;
        const bool yes = co_await services->dialogs().confirmAsync(question, detail);
        if (!yes || !self || !tab)
            co_return;
    }
    const int index = m_tabs->indexOf(tab);
    if (index < 0)
        co_return;
    m_tabs->removeAt(index);
    if (m_tabs->count() == 0)
        setSelectedTab(nullptr);
    else
        setSelectedTab(m_tabs->at(std::min(index, m_tabs->count() - 1)));
    announceHasTabs();

    std::exception_ptr failure;
    try {
        co_await tab->tab()->disposeAsync();
    } catch (...) {
        failure = std::current_exception();
    }
    if (tab)
        tab->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MainViewModel::closeAllAsync()
{
    const QList<ShellTabViewModel *> items = m_tabs->items();
    QList<QPointer<ShellTabViewModel>> tabs(items.begin(), items.end());
    for (const QPointer<ShellTabViewModel> &tab : tabs) {
        if (!tab)
            continue;
        // One tab that fails to close must not keep the others' shells running.
        try {
            co_await closeAsync(tab, false);
        } catch (...) {
            Core::Diagnostics::DiagnosticLog::error(
                QStringLiteral("Shell"), QStringLiteral("A tab failed to close."), std::current_exception());
        }
    }
}

QCoro::Task<void> MainViewModel::startAsync()
{
    QPointer<MainViewModel> self(this);
    QPointer<Tarnwick::Desktop::AccountViewModel> account(m_services->account());
    std::exception_ptr failure;
    try {
        co_await account->refreshAsync({});
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && account)
        account->setError(Tarnwick::Desktop::ErrorText::shortText(failure));
    if (self)
        co_await self->loadSubscriptionsAsync();
}

bool MainViewModel::anyTabOpen() const
{
    for (ShellTabViewModel *tab : m_tabs->items()) {
        if (tab->isOpen())
            return true;
    }
    return false;
}

void MainViewModel::closeTab(QObject *tab)
{
    auto *item = qobject_cast<ShellTabViewModel *>(tab);
    if (!item)
        return;
    Core::startFromUi(closeAsync(item, true), QStringLiteral("MainViewModel.closeTab"));
}

void MainViewModel::closeAll()
{
    QPointer<MainViewModel> self(this);
    Core::startFromUi(
        [](QPointer<MainViewModel> self) -> QCoro::Task<void> {
            if (!self)
                co_return;
            co_await self->closeAllAsync();
            if (self)
                emit self->allClosed();
        }(self),
        QStringLiteral("MainViewModel.closeAll"));
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
