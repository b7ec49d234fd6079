#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace Tarnwick::Core::Updates {

// What one release check found; a failed check carries the text to show in problem.
struct UpdateCheckResult {
    bool ok = false;
    QString running;
    std::optional<QString> latest;
    std::optional<QDate> date;
    std::optional<QString> downloads;
    bool isNewer = false;
    std::optional<QString> problem;

    bool operator==(const UpdateCheckResult &) const = default;
    // "UpdateCheckResult { Ok = True, Running = ..., ... }", the date in the locale's short form.
    QString toString() const;
};

// The release manifest "version.json"; only string (or null) values are readable.
struct UpdateAnswer {
    std::optional<QString> version;
    std::optional<QString> date;
    std::optional<QString> downloads;
    std::optional<QString> notes;

    bool operator==(const UpdateAnswer &) const = default;
};

} // namespace Tarnwick::Core::Updates
