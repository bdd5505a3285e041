#include "core/applicationexit.h"
#include "core/private/neverdestroyed_p.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QVector>
#include <QWaitCondition>

#include <utility>

namespace {

struct Handlers
{
    QMutex mutex;
    QWaitCondition handlerReturned;
    QVector<std::pair<const void*, std::function<void()>>> list;
    const void* running = nullptr; // the owner whose handler runs now
    Qt::HANDLE runningThread = nullptr;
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
        if (h.list.at(i).first == owner)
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
        auto entry = h.list.takeLast();
        h.running = entry.first;
        h.runningThread = QThread::currentThreadId();
        locker.unlock();
        entry.second();
        entry.second = nullptr;
        locker.relock();
        h.running = nullptr;
        h.runningThread = nullptr;
        h.handlerReturned.wakeAll();
    }
}

} // namespace

void ApplicationExit::add(const void* owner, std::function<void()> handler)
{
    if (!owner || !handler)
        return;
    Handlers& h = handlers();
    QMutexLocker locker(&h.mutex);
    const int index = indexOf(h, owner);
    if (index >= 0)
        h.list[index].second = std::move(handler);
    else
        h.list.append(std::make_pair(owner, std::move(handler)));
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
    // The owner's running handler returns first, unless it is the caller.
    while (owner && h.running == owner && h.runningThread != QThread::currentThreadId())
        h.handlerReturned.wait(&h.mutex);
}
