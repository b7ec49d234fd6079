#include "core/updates/UpdateCheckResult.h"

#include <QLocale>

namespace Tarnwick::Core::Updates {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

QString UpdateCheckResult::toString() const
{
    return QStringLiteral("UpdateCheckResult { Ok = ") + yesNo(ok) + QStringLiteral(", Running = ") + running
        + QStringLiteral(", Latest = ") + latest.value_or(QString()) + QStringLiteral(", Date = ")
        + (date ? QLocale().toString(*date, QLocale::ShortFormat) : QString()) + QStringLiteral(", Downloads = ")
        + downloads.value_or(QString()) + QStringLiteral(", IsNewer = ") + yesNo(isNewer)
        + QStringLiteral(", Problem = ") + problem.value_or(QString()) + QStringLiteral(" }");
}

} // namespace Tarnwick::Core::Updates
