#include "core/config/TarnwickLinks.h"

#include "core/config/Configuration.h"

namespace Tarnwick::Core {

QString TarnwickLinks::help(const QString &topic)
{
    return QString::fromLatin1(Configuration::HelpBase) + topic.trimmed();
}

QString TarnwickLinks::supportMail(const QString &subject)
{
    const QString mailbox = QString::fromLatin1(Configuration::SupportMailbox);
    const QString trimmed = subject.trimmed();
    if (trimmed.isEmpty())
        return mailbox;
    // Everything outside the unreserved set goes out as %XX of its UTF-8 bytes.
    return mailbox + QStringLiteral("?subject=") + QString::fromLatin1(trimmed.toUtf8().toPercentEncoding());
}

QString TarnwickLinks::supportAddress()
{
    return QString::fromLatin1(Configuration::SupportMailbox).mid(int(sizeof("mailto:")) - 1);
}

} // namespace Tarnwick::Core
