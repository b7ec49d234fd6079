#include "desktop-ui/crash/CrashWindowViewModel.h"

#include "desktop-ui/settings/LogsFolder.h"

#include <core/async/Async.h>
#include <core/config/TarnwickLinks.h>
#include <core/diagnostics/DiagnosticLog.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace Tarnwick::Desktop {

using Core::TarnwickLinks;

CrashWindowViewModel::CrashWindowViewModel(QObject *parent)
    : QObject(parent)
{
}

CrashWindowViewModel::CrashWindowViewModel(
    const QString &productName, const QString &details, bool lastTime, QObject *parent)
    : QObject(parent)
    , m_title(productName)
    , m_details(details)
{
    const QString sendTo = QStringLiteral("To help us fix it, copy the details and send them to ")
        + TarnwickLinks::supportAddress() + QStringLiteral(".");
    if (lastTime) {
        m_heading = productName + QStringLiteral(" closed unexpectedly last time");
        m_note = QStringLiteral("Here is what happened. ") + sendTo;
    } else {
        m_heading = productName + QStringLiteral(" hit a problem it did not expect");
        m_note = QStringLiteral("You can keep working, but if something looks wrong, close the app and open it again. ")
            + sendTo;
    }
    const QString version = Core::Diagnostics::DiagnosticLog::version();
    m_mailSubject = productName + QLatin1Char(' ') + (version == QStringLiteral("unknown") ? QString() : version)
        + QStringLiteral(" crash");
}

QString CrashWindowViewModel::emailToolTip() const
{
    return QStringLiteral("Write to ") + TarnwickLinks::supportAddress() + QStringLiteral(", then paste the details");
}

// A failure in these handlers is not caught here: like any other it reaches the crash handler.
void CrashWindowViewModel::copy()
{
    Core::uiBoundary(QStringLiteral("Copy details"), [&] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return;
        // The details as given: the box shows them with its own line breaks.
        clipboard->setText(m_details, QClipboard::Clipboard);
        m_status = QStringLiteral("Copied.");
        emit statusTextChanged();
    });
}

void CrashWindowViewModel::email()
{
    Core::uiBoundary(QStringLiteral("Email support"),
        [&] { QDesktopServices::openUrl(QUrl(TarnwickLinks::supportMail(m_mailSubject))); });
}

void CrashWindowViewModel::openLogs(QWindow *window)
{
    Core::startFromUi(LogsFolder::openAsync(window), QStringLiteral("Open logs folder"));
}

} // namespace Tarnwick::Desktop
