#include "core/applicationexit.h"
#include "core/private/neverdestroyed_p.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <utility>

namespace {

struct Entry
{
    const void* owner = nullptr;
    std::function<void()> handler;
    std::function<void()> interrupt;
};

struct Handlers
{
    QMutex mutex;
    QWaitCondition handlerReturned;
    QVector<Entry> list;
    const void* running = nullptr; // the owner whose handler runs now
    Qt::HANDLE runningThread = nullptr;
    std::function<void()> runningInterrupt; // emptied once called
    bool routineAdded = false;
};

Handlers& handlers()
{
    static Kov::NeverDestroyed<Handlers> instance;
    return *instance;
}

int indexOf(const Handlers& h, const void* owner)
{
    for (int i = 0; i < h.list.size(); ++i) {
        if (h.list.at(i).owner == owner)
            return i;
    }
    return -1;
}

// Each handler runs outside the lock: it may wait for a thread that meanwhile adds or removes an
// entry of its own (a database's close waits for a batch whose thread makes another database).
void runHandlers()
{
    Handlers& h = handlers();
    QMutexLocker locker(&h.mutex);
    // Qt forgets a post routine once it has run it; a later application object needs it again.
    h.routineAdded = false;
    // The newest first, as owners are made after their parts; taken out one at a time, so that
    // an entry another handler removed is never run.
    while (!h.list.isEmpty()) {
        Entry entry = h.list.takeLast();
        h.running = entry.owner;
        h.runningThread = QThread::currentThreadId();
        h.runningInterrupt = std::move(entry.interrupt);
        locker.unlock();
        entry.handler();
        entry.handler = nullptr;
        locker.relock();
        h.running = nullptr;
        h.runningThread = nullptr;
        h.runningInterrupt = nullptr;
        h.handlerReturned.wakeAll();
    }
}

} // namespace

void ApplicationExit::add(const void* owner, std::function<void()> handler, std::function<void()> interrupt)
{
    if (!owner || !handler)
        return;
    Handlers& h = handlers();
    QMutexLocker locker(&h.mutex);
    const int index = indexOf(h, owner);
    if (index >= 0) {
        h.list[index].handler = std::move(handler);
        h.list[index].interrupt = std::move(interrupt);
    } else {
        h.list.append(Entry{owner, std::move(handler), std::move(interrupt)});
    }
    if (!h.routineAdded) {
        qAddPostRoutine(runHandlers);
        h.routineAdded = true;
    }
}

void ApplicationExit::remove(const void* owner)
{
    Handlers& h = handlers();
    QMutexLocker locker(&h.mutex);
    const int index = indexOf(h, owner);
    if (index >= 0)
        h.list.remove(index);
    // The owner's running handler returns first, unless it is the caller. It may be waiting for
    // this very thread (a batch's thread that destroys a database whose close waits for the
    // batch's turn): told to stop waiting, it returns without a time-out having to end the wait.
    while (owner && h.running == owner && h.runningThread != QThread::currentThreadId()) {
        if (h.runningInterrupt) {
            const std::function<void()> interrupt = std::move(h.runningInterrupt);
            h.runningInterrupt = nullptr;
            locker.unlock();
            interrupt();
            locker.relock();
            continue;
        }
        h.handlerReturned.wait(&h.mutex);
    }
}
