#include "core/async/ThreadPost.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <memory>

namespace Tarnwick::Core {

namespace {

QObject *contextOfCurrentThread()
{
    thread_local std::unique_ptr<QObject> context;
    if (!context)
        context = std::make_unique<QObject>();
    return context.get();
}

QObject *uiContext()
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    // Lives as long as the process; made on whichever thread asks first, then handed to the UI thread.
    static QObject *context = [app] {
        auto *o = new QObject;
        o->moveToThread(app->thread());
        return o;
    }();
    return context;
}

} // namespace

ThreadPost ThreadPost::current()
{
    ThreadPost p;
    p.m_thread = QThread::currentThread();
    if (QAbstractEventDispatcher::instance(p.m_thread))
        p.m_context = contextOfCurrentThread();
    return p;
}

ThreadPost ThreadPost::ui()
{
    ThreadPost p;
    if (auto *app = QCoreApplication::instance()) {
        p.m_thread = app->thread();
        p.m_context = uiContext();
    }
    return p;
}

void ThreadPost::post(std::function<void()> work) const
{
    if (m_context) {
        QMetaObject::invokeMethod(m_context.data(), std::move(work), Qt::QueuedConnection);
        return;
    }
    // No event loop to hand it to: run it here rather than lose it.
    work();
}

} // namespace Tarnwick::Core
