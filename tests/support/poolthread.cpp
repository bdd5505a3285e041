#include "poolthread.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>

bool runOnPoolThread(const std::function<void()>& job)
{
    QSemaphore done;
    std::atomic<bool> onPoolThread{false};
    QThread* const caller = QThread::currentThread();
    QThreadPool::globalInstance()->start([&] {
        onPoolThread = QThread::currentThread() != caller;
        job();
        done.release();
    });
    // Bounded only by the test's own time-out: the job refers to the caller's stack.
    while (!done.tryAcquire(1, 10))
        QCoreApplication::processEvents();
    return onPoolThread;
}
