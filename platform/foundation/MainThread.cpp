#include "MainThread.h"

#include "HandOff.h"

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
    // Qt's queued calls hand over under locks ThreadSanitizer does not see; the hand-offs tell
    // it that fn runs after what this thread did before, and that this thread goes on after fn.
    HandOff back;
    QMetaObject::invokeMethod(QCoreApplication::instance(), handedOff([&fn, &back] {
                                  fn();
                                  back.release();
                              }),
                              Qt::BlockingQueuedConnection);
    back.acquire();
}

void runOnMain(std::function<void()> fn)
{
    if (!QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), handedOff(std::move(fn)), Qt::QueuedConnection);
}

} // namespace fnd
