#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <functional>

namespace Tarnwick::Core {

// A way back to one thread: work posted here runs on that thread's event loop, or inline
// on the caller's thread when that thread has no event loop to run it.
class ThreadPost {
public:
    // The current thread.
    static ThreadPost current();
    // The application's main (UI) thread.
    static ThreadPost ui();

    void post(std::function<void()> work) const;
    bool isCurrent() const { return m_thread == QThread::currentThread(); }

private:
    QThread *m_thread = nullptr;
    QPointer<QObject> m_context;
};

} // namespace Tarnwick::Core
