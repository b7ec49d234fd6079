#pragma once

#include <QDateTime>
#include <QString>
#include <exception>

namespace Tarnwick::Desktop {

// The readable text of a crash: what ran, when, where, and the failure, with secrets masked.
class CrashReport {
public:
    CrashReport() = delete;

    // Lines end in CR LF; survived says the program kept going after a failure on the screen's thread.
    static QString build(const QString &applicationName, std::exception_ptr failure, const QDateTime &when,
        bool survived);
};

} // namespace Tarnwick::Desktop
