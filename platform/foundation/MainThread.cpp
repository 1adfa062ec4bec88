#include "MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace fnd {

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void runOnMainAndWait(const std::function<void()>& fn)
{
    // Once the application object is gone (the process is ending) there is no main thread to
    // hand over to, and the work is dropped rather than run on a worker.
    if (!QCoreApplication::instance())
        return;
    if (isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void runOnMain(std::function<void()> fn)
{
    if (!QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace fnd
