#include "desktop-ui/mvvm/ErrorText.h"

#include <core/diagnostics/DiagnosticLog.h>
#include <core/Error.h>

#include <QStringList>

namespace Tarnwick::Desktop {

QString ErrorText::shortText(std::exception_ptr failure)
{
    Core::Diagnostics::DiagnosticLog::error(QStringLiteral("Screen"), QStringLiteral("What the screen shows"), failure);
    const QString message = Core::exceptionMessage(failure);
    // Only the Azure client's request failures carry status details on their following lines.
    if (Core::exceptionTypeName(failure) != QLatin1String("Azure.RequestFailedException"))
        return message;

    QStringList pieces = message.split(QLatin1Char('\n'));
    for (QString &piece : pieces)
        piece = piece.trimmed();
    if (!message.contains(QLatin1String("ForbiddenByFirewall")))
        return pieces.first();

    static const QString marker = QStringLiteral("Client address:");
    for (const QString &piece : pieces) {
        if (piece.startsWith(marker)) {
            const QString address = piece.mid(marker.size()).trimmed();
            return QStringLiteral("The vault's firewall blocks your address ") + address
                + QStringLiteral(". Add it under the vault's Networking, or use an allowed network.");
        }
    }
    return QStringLiteral("The vault's firewall blocks your network. Add your address under the vault's "
                          "Networking, or use an allowed network.");
}

} // namespace Tarnwick::Desktop
