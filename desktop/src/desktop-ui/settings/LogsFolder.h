#pragma once

#include <QCoro/QCoroTask>

class QWindow;

namespace Tarnwick::Desktop {

// Opens the folder of logs and crash files in the system's file browser.
class LogsFolder {
public:
    LogsFolder() = delete;

    // Does nothing without a window, or when the folder cannot be made.
    static QCoro::Task<void> openAsync(QWindow *window);
};

} // namespace Tarnwick::Desktop
