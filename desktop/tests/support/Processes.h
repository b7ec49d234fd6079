#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/types.h>

namespace Tarnwick::Test {

// True when the process has ended: it is gone, or a zombie that nobody reaped yet.
inline bool processIsGone(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace Tarnwick::Test
