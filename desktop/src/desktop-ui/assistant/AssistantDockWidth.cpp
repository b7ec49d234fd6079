#include "desktop-ui/assistant/AssistantDockWidth.h"

#include "desktop-ui/settings/StoreFile.h"

#include <core/storage/FileReader.h>
#include <core/storage/TarnwickPaths.h>

#include <QDir>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace Tarnwick::Desktop {

AssistantDockWidth *AssistantDockWidth::create(QQmlEngine *, QJSEngine *)
{
    return new AssistantDockWidth();
}

QString AssistantDockWidth::path()
{
    static const QString fixed = QDir(Core::TarnwickPaths::appDataFolder()).filePath(QStringLiteral("assistant-dock.txt"));
    return fixed;
}

double AssistantDockWidth::loadWidth()
{
    std::optional<QByteArray> bytes;
    try {
        // A width is a few digits.
        bytes = Core::FileReader::read(path(), 4096);
    } catch (const Core::FileReadError &) {
    }
    if (!bytes)
        return Default;
    const QString text = QString::fromUtf8(*bytes).trimmed();
    bool ok = false;
    QLocale invariant = QLocale::c();
    invariant.setNumberOptions(QLocale::RejectGroupSeparator);
    const double value = invariant.toDouble(text, &ok);
    if (!ok || !std::isfinite(value) || value < Minimum)
        return Default;
    return value;
}

void AssistantDockWidth::saveWidth(double width)
{
    try {
        StoreFile::write(path(), QString::number(std::nearbyint(width), 'f', 0));
    } catch (...) {
        // Kept for this run; the next completed drag tries again.
    }
}

double AssistantDockWidth::dragged(double width, double dx, double windowWidth)
{
    const double wanted = width - dx;
    const double upper = windowWidth > 0 ? std::max(windowWidth - 360, Minimum) : INFINITY;
    return std::clamp(wanted, Minimum, upper);
}

} // namespace Tarnwick::Desktop
