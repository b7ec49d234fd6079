#pragma once

#include <QString>

namespace Tarnwick::Core {

// The program's two outward links: a help page and a mail to the support mailbox.
class TarnwickLinks {
public:
    // The help-site base followed by the trimmed topic, unescaped.
    static QString help(const QString &topic);
    // The support mailto: link, with "?subject=" and the percent-encoded trimmed subject when one is given.
    static QString supportMail(const QString &subject = QString());
    // The support mailbox's address alone, as texts name it.
    static QString supportAddress();
};

} // namespace Tarnwick::Core
