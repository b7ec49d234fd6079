#pragma once

#include <QFile>
#include <QString>
#include <sys/types.h>

namespace Tarnwick::Shell::Test {

// The number printed after marker and before the next '.'; 0 when the marker is not there.
inline pid_t pidAfter(const QString &text, const QString &marker)
{
    const int at = text.indexOf(marker);
    return at < 0 ? 0 : text.mid(at + marker.size()).section(QLatin1Char('.'), 0, 0).toInt();
}

// Whether the process exists and has not ended (an ended one may wait as a zombie for its parent).
inline bool isRunning(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end >= 0 && end + 2 < line.size() && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

} // namespace Tarnwick::Shell::Test
