#include "desktop-ui/updates/UpdateViewModel.h"

#include <core/async/Async.h>
#include <core/config/Configuration.h>

#include <QDesktopServices>
#include <QLocale>
#include <QPointer>
#include <QUrl>

namespace Tarnwick::Desktop {

using Core::Updates::UpdateCheckResult;
using Core::Updates::UpdateClient;

UpdateViewModel::UpdateViewModel(QObject *parent)
    : ViewModelBase(parent)
    , m_text(QStringLiteral("Checking ") + UpdateClient::downloadHost() + QStringLiteral("..."))
{
    try {
        m_client = std::make_shared<UpdateClient>();
    } catch (const Core::Updates::ArgumentError &refused) {
        m_text = refused.message();
    }
}

UpdateViewModel::UpdateViewModel(std::shared_ptr<UpdateClient> client, QObject *parent)
    : ViewModelBase(parent)
    , m_client(std::move(client))
    , m_text(QStringLiteral("Checking ") + UpdateClient::downloadHost() + QStringLiteral("..."))
{
}

UpdateViewModel::~UpdateViewModel()
{
    cancel();
}

QString UpdateViewModel::textOf(const UpdateCheckResult &result)
{
    if (!result.ok)
        return result.problem.value_or(QStringLiteral("The check for updates failed."));
    if (!result.isNewer)
        return QStringLiteral("You have Tarnwick ") + result.running + QStringLiteral(", the latest.");
    const QString released = result.date
        ? QStringLiteral(", released ") + QLocale::c().toString(*result.date, QStringLiteral("d MMMM yyyy"))
        : QString();
    return QStringLiteral("Tarnwick ") + result.latest.value_or(QString()) + QStringLiteral(" is out") + released
        + QStringLiteral(". You have ") + result.running + QStringLiteral(".");
}

QCoro::Task<void> UpdateViewModel::checkAsync(std::stop_token stop)
{
    auto client = m_client;
    if (!client)
        co_return; // the address was refused; the text already says so
    QPointer<UpdateViewModel> self(this);
    setField(m_isBusy, true, QStringLiteral("IsBusy"), [this] { emit isBusyChanged(); });
    std::exception_ptr failure;
    std::optional<UpdateCheckResult> result;
    try {
        result = co_await client->checkAsync(stop);
    } catch (...) {
        failure = std::current_exception();
    }
    // The window (and this view model with it) may have gone while the check ran.
    if (self) {
        if (result) {
            setField(m_text, textOf(*result), QStringLiteral("Text"), [this] { emit textChanged(); });
            setField(m_canDownload, result->isNewer, QStringLiteral("CanDownload"), [this] { emit canDownloadChanged(); });
        }
        setField(m_isBusy, false, QStringLiteral("IsBusy"), [this] { emit isBusyChanged(); });
    }
    if (failure)
        std::rethrow_exception(failure);
}

void UpdateViewModel::check()
{
    cancel();
    m_stop = std::make_shared<std::stop_source>();
    // A cancellation ends quietly; other failures go to the crash handler, as any UI callback's do.
    Core::startFromUi(checkAsync(m_stop->get_token()), QStringLiteral("UpdateViewModel.check"));
}

void UpdateViewModel::cancel()
{
    if (m_stop)
        m_stop->request_stop();
}

void UpdateViewModel::openDownloadPage() const
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(Core::Configuration::DownloadPage)));
}

} // namespace Tarnwick::Desktop
