#pragma once

#include <QChar>
#include <QStringView>
#include <algorithm>

namespace Tarnwick::Shell {

// Ordinal comparison ignoring case: unit by unit after simple upper-casing, so that "_" sorts
// after letters as it does for an upper-case comparison (folding to lower case would put it before).
inline int compareOrdinalIgnoreCase(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = char16_t(QChar::toUpper(a[i].unicode()));
        const char16_t y = char16_t(QChar::toUpper(b[i].unicode()));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace Tarnwick::Shell
