#include "Tarnwick.Shell.Desktop/ViewModels/ShellTabViewModel.h"

#include <core/async/Async.h>

#include <QMetaObject>
#include <QPointer>

namespace Tarnwick::Shell::Desktop::ViewModels {

ShellTabViewModel::ShellTabViewModel(Shell::ShellTab *tab, CloseRequest closeRequest, QObject *parent)
    : ViewModelBase(parent)
    , m_tab(tab)
    , m_closeRequest(std::move(closeRequest))
    , m_stateText(QStringLiteral("Opening"))
{
    m_tab->setParent(this);
    // Queued: the tab may signal from another thread, and the handlers must run on ours, later.
    connect(m_tab, &Shell::ShellTab::stateChanged, this, &ShellTabViewModel::refresh, Qt::QueuedConnection);
    connect(
        m_tab, &Shell::ShellTab::closeRequested, this,
        [this] {
            if (m_closeRequest)
                Core::startDetached(m_closeRequest(this), QStringLiteral("ShellTabViewModel.closeRequested"));
        },
        Qt::QueuedConnection);
    refresh();
}

void ShellTabViewModel::refresh()
{
    const int state = m_tab->state();
    setField(m_isOpen, state == Shell::ShellTab::Open, QStringLiteral("IsOpen"), [this] { emit isOpenChanged(); });
    setField(
        m_hasEnded, state == Shell::ShellTab::Ended, QStringLiteral("HasEnded"), [this] { emit hasEndedChanged(); });
    QString text;
    if (state == Shell::ShellTab::Opening) {
        text = QStringLiteral("Opening");
    } else if (state == Shell::ShellTab::Open) {
        const std::optional<Shell::ShellKind> kind = m_tab->shell();
        if (!kind)
            text = QStringLiteral("Open: this machine");
        else if (*kind == Shell::ShellKind::Bash)
            text = QStringLiteral("Open: Cloud Shell, Bash");
        else
            text = QStringLiteral("Open: Cloud Shell, PowerShell");
    } else {
        text = m_tab->error() ? QStringLiteral("Closed with an error") : QStringLiteral("Closed");
    }
    setField(m_stateText, text, QStringLiteral("StateText"), [this] { emit stateTextChanged(); });
}

} // namespace Tarnwick::Shell::Desktop::ViewModels
