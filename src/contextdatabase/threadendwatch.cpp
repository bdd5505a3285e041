#include "contextdatabase/private/threadendwatch_p.h"
#include "core/private/neverdestroyed_p.h"

#include <QMutex>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

struct ThreadEndWatch::Anchor
{
    QMutex mutex;
    std::function<void()> ended; // empty once stopped
};

namespace {

// Set once the process exits: from then on, threads that end leave everything alone, and calls
// touch nothing, since the static destructors may already have taken what they would use. Counted
// rather than locked, so that a call may nest in another (a thread's end in a call) and the exit
// still waits for every call admitted before it.
struct ProcessExit
{
    std::atomic<int> calls{0};
    std::atomic<bool> exiting{false};
    std::atomic<quint32> ordered{0}; // the kinds of use after which the exit was registered
    QMutex mutex;
    QWaitCondition idle;

    bool enter()
    {
        calls.fetch_add(1);
        if (!exiting.load())
            return true;
        leave();
        return false;
    }
    void leave()
    {
        if (calls.fetch_sub(1) == 1 && exiting.load()) {
            QMutexLocker locker(&mutex);
            idle.wakeAll();
        }
    }
};

ProcessExit& processExit()
{
    static Kov::NeverDestroyed<ProcessExit> instance;
    return *instance;
}

// Registered more than once: every run after the first finds the exit begun and the calls gone.
void markProcessExit()
{
    ProcessExit& exit = processExit();
    exit.exiting.store(true);
    // Waits for the calls and call-backs already running.
    QMutexLocker locker(&exit.mutex);
    while (exit.calls.load() > 0)
        exit.idle.wait(&exit.mutex);
}

// The watches the thread asked for, run by the thread as it ends.
struct ThreadWatches
{
    std::vector<std::weak_ptr<ThreadEndWatch::Anchor>> anchors;
    ~ThreadWatches();
};

// Trivially destructible, so still readable while the thread's other objects are destroyed.
thread_local bool t_ending = false;
thread_local ThreadWatches t_watches;

ThreadWatches::~ThreadWatches()
{
    t_ending = true;
    const ThreadEndWatch::ExitGuard guard;
    if (!guard)
        return;
    for (const std::weak_ptr<ThreadEndWatch::Anchor>& weak : anchors) {
        const std::shared_ptr<ThreadEndWatch::Anchor> anchor = weak.lock();
        if (!anchor)
            continue;
        QMutexLocker locker(&anchor->mutex);
        if (anchor->ended)
            anchor->ended();
    }
}

} // namespace

ThreadEndWatch::ThreadEndWatch(std::function<void()> ended)
    : m_anchor(std::make_shared<Anchor>())
{
    m_anchor->ended = std::move(ended);
}

ThreadEndWatch::ExitGuard::ExitGuard()
    : m_admitted(processExit().enter())
{
}

ThreadEndWatch::ExitGuard::~ExitGuard()
{
    if (m_admitted)
        processExit().leave();
}

void ThreadEndWatch::watchCurrentThread()
{
    // From the first watch on, a thread that ends during the exit leaves everything alone.
    exitBeforeWhatExists(0);
    if (t_ending)
        return;
    std::vector<std::weak_ptr<Anchor>>& anchors = t_watches.anchors;
    // Watches whose owners have gone are dropped here, so a long-lived thread keeps no more than
    // the owners still there.
    anchors.erase(std::remove_if(anchors.begin(), anchors.end(),
                                 [](const std::weak_ptr<Anchor>& anchor) { return anchor.expired(); }),
                  anchors.end());
    for (const std::weak_ptr<Anchor>& anchor : anchors) {
        if (anchor.lock() == m_anchor)
            return;
    }
    anchors.push_back(m_anchor);
}

void ThreadEndWatch::exitBeforeWhatExists(unsigned kind)
{
    Q_ASSERT(kind < 32);
    const quint32 bit = quint32(1) << kind;
    ProcessExit& exit = processExit();
    if ((exit.ordered.load(std::memory_order_relaxed) & bit) || (exit.ordered.fetch_or(bit) & bit))
        return;
    // The exit handlers run newest first: this one before whatever was created up to now.
    std::atexit(markProcessExit);
}

void ThreadEndWatch::stop()
{
    QMutexLocker locker(&m_anchor->mutex);
    m_anchor->ended = nullptr;
}
