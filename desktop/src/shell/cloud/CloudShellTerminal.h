#pragma once

#include "shell/ShellKind.h"

#include <QString>
#include <QUrl>

namespace Tarnwick::Shell {

struct CloudShellTerminal {
    QUrl consoleUri;
    QString terminalId;
    QUrl socketUri;
    ShellKind shell = ShellKind::PowerShell;

    // The console's address without trailing slashes, then "/terminals/" and the escaped id.
    QUrl terminalUri() const
    {
        QString console = consoleUri.toString(QUrl::FullyEncoded);
        while (console.endsWith(QLatin1Char('/')))
            console.chop(1);
        return QUrl(console + QStringLiteral("/terminals/") + QString::fromLatin1(QUrl::toPercentEncoding(terminalId)),
            QUrl::StrictMode);
    }

    bool operator==(const CloudShellTerminal &) const = default;
    QString toString() const
    {
        return QStringLiteral(
            "CloudShellTerminal { ConsoleUri = %1, TerminalId = %2, SocketUri = %3, Shell = %4, TerminalUri = %5 }")
            .arg(consoleUri.toString(QUrl::FullyEncoded), terminalId, socketUri.toString(QUrl::FullyEncoded),
                Shell::toString(shell), terminalUri().toString(QUrl::FullyEncoded));
    }
};

} // namespace Tarnwick::Shell
