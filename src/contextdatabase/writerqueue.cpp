/*
 * Lets one thread at a time hold the writer turn while the others wait in order of arrival. A Turn
 * acquires under its thread's serial and gives the same serial back on release, which passes
 * ownership straight to the first waiter. Owner, depth and waiting list are read and changed here
 * only under m_mutex. A thread may acquire again while it owns the turn, and must then release as
 * often.
 */
#include "contextdatabase/private/writerqueue_p.h"
#include "contextdatabase/private/threadstate_p.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <utility>

// Lives on the stack of the waiting acquire(); the queue holds only its address, so it must leave
// m_waiting before acquire() returns.
struct WriterQueue::Waiter
{
    quint64 thread = 0;
    QWaitCondition served;
    bool granted = false;
};

bool WriterQueue::acquire(quint64 thread, int timeoutMs, const std::atomic<bool>* cancel)
{
    QMutexLocker locker(&m_mutex);
    if (m_owner == thread) {
        ++m_depth;
        return true;
    }
    if (!m_owner && m_waiting.empty()) {
        m_owner = thread;
        m_depth = 1;
        return true;
    }
    Waiter waiter;
    waiter.thread = thread;
    m_waiting.push_back(&waiter);
    // The time-out runs from the last turn handed on: a queue that moves is waited for however
    // long it is, one writer that keeps its turn (one waiting for another writer, say) is not.
    quint64 handedOn = m_handedOn;
    QDeadlineTimer deadline(timeoutMs);
    while (!waiter.granted) {
        // Tested only at the start and after a wake-up, so whoever sets the flag must also call
        // wakeWaiters(). A turn already granted wins over a cancel.
        if (cancel && cancel->load()) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &waiter));
            return false;
        }
        if (waiter.served.wait(&m_mutex, deadline) || waiter.granted)
            continue;
        // A handover is noticed only when the deadline expires: with 5000 ms and one handover at
        // 1000, the wait is extended at 5000 and given up at 10000.
        if (m_handedOn != handedOn) {
            handedOn = m_handedOn;
            deadline.setRemainingTime(timeoutMs);
            continue;
        }
        m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &waiter));
        return false;
    }
    return true;
}

void WriterQueue::wakeWaiters()
{
    QMutexLocker locker(&m_mutex);
    for (Waiter* waiter : m_waiting)
        waiter->served.wakeOne();
}

void WriterQueue::release(quint64 thread)
{
    QMutexLocker locker(&m_mutex);
    if (m_owner != thread || --m_depth > 0)
        return;
    ++m_handedOn;
    // Handed straight to the first waiter, so that nobody who came later can take it first.
    if (m_waiting.empty()) {
        m_owner = 0;
        return;
    }
    Waiter* next = m_waiting.front();
    m_waiting.pop_front();
    m_owner = next->thread;
    m_depth = 1;
    next->granted = true;
    next->served.wakeOne();
}

WriterQueue::Turn::Turn(Turn&& other) noexcept
    : m_queue(std::move(other.m_queue))
    , m_thread(std::exchange(other.m_thread, quint64(0)))
{
}

WriterQueue::Turn& WriterQueue::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_queue = std::move(other.m_queue);
        m_thread = std::exchange(other.m_thread, quint64(0));
    }
    return *this;
}

bool WriterQueue::Turn::take(const std::shared_ptr<WriterQueue>& queue, int timeoutMs,
                             const std::atomic<bool>* cancel)
{
    release();
    const quint64 thread = ThreadState::serial();
    if (!queue || !queue->acquire(thread, timeoutMs, cancel))
        return false;
    m_queue = queue;
    m_thread = thread;
    return true;
}

void WriterQueue::Turn::release()
{
    if (!m_queue)
        return;
    // The local reference keeps the queue alive until its release() has unlocked the mutex, even
    // if this Turn held the last one.
    const std::shared_ptr<WriterQueue> queue = std::move(m_queue);
    m_queue.reset();
    queue->release(std::exchange(m_thread, quint64(0)));
}
