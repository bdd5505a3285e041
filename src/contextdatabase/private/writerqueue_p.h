#pragma once

#include <QMutex>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <memory>

class QWaitCondition;

// The writers of one database in this process, served in the order they came. SQLite's own busy
// wait lets a waiting writer take the lock only when it happens to be free as it looks again, so
// under load sibling threads can take it again and again until the waiter's time-out; waiting here
// first, in order, no write is refused for a sibling's. A waiter gives up only when the turn
// stayed with one holder for the whole time-out, so writers that wait for each other across two
// databases cannot hang. A thread may take its turn again while it holds it (a batch that writes,
// or a write through a second object on the same file). One per file in the process, kept with
// what every object on the file shares (ContextDatabasePrivate::SharedFile); any thread.
class WriterQueue
{
public:
    // One thread's turn, given back when released or destroyed (by any thread: a closed
    // connection gives back the turn of the thread whose batch it held).
    class Turn
    {
    public:
        Turn() = default;
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        ~Turn() { release(); }

        // Waits for the calling thread's turn; false when no turn was handed on for `timeoutMs`,
        // or once `cancel` (when given) is set and wakeWaiters() called.
        bool take(const std::shared_ptr<WriterQueue>& queue, int timeoutMs,
                  const std::atomic<bool>* cancel = nullptr);
        void release();
        explicit operator bool() const { return bool(m_queue); }

    private:
        Q_DISABLE_COPY(Turn)
        std::shared_ptr<WriterQueue> m_queue;
        quint64 m_thread = 0; // ThreadState::serial() of the thread whose turn it is
    };

    WriterQueue() = default;

    // Has every waiter look at its cancel flag again.
    void wakeWaiters();

    // How many writers wait for their turn now (for tests that line writers up).
    int waiting()
    {
        QMutexLocker locker(&m_mutex);
        return int(m_waiting.size());
    }

private:
    Q_DISABLE_COPY(WriterQueue)
    struct Waiter;

    bool acquire(quint64 thread, int timeoutMs, const std::atomic<bool>* cancel);
    void release(quint64 thread);

    QMutex m_mutex;
    quint64 m_owner = 0; // by ThreadState::serial()
    int m_depth = 0;       // the owner's turns not yet given back
    quint64 m_handedOn = 0; // turns ended so far
    std::deque<Waiter*> m_waiting;
};
