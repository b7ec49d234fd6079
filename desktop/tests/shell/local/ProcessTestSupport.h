#pragma once

#include <QString>
#include <sys/types.h>

namespace Tarnwick::Shell::Test {

// The number printed after marker and before the next '.'; 0 when the marker is not there.
inline pid_t pidAfter(const QString &text, const QString &marker)
{
    const int at = text.indexOf(marker);
    return at < 0 ? 0 : text.mid(at + marker.size()).section(QLatin1Char('.'), 0, 0).toInt();
}

} // namespace Tarnwick::Shell::Test
