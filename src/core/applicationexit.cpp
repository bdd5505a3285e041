#include "core/applicationexit.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QVector>

#include <utility>

namespace {

struct Handlers
{
    // Recursive: a handler may remove its own or another owner's entry.
    QRecursiveMutex mutex;
    QVector<std::pair<const void*, std::function<void()>>> list;
    bool routineAdded = false;
};

// Never destroyed: owners are removed in any order with the static destructors.
Handlers& handlers()
{
    static Handlers* const instance = new Handlers;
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

// Held under the lock throughout, so that remove() from another thread waits for a running
// handler.
void runHandlers()
{
    Handlers& h = handlers();
    QMutexLocker locker(&h.mutex);
    // Qt forgets a post routine once it has run it; a later application object needs it again.
    h.routineAdded = false;
    // The newest first, as owners are made after their parts; taken out one at a time, so that
    // an entry another handler removed is never run.
    while (!h.list.isEmpty()) {
        const auto entry = h.list.takeLast();
        entry.second();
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
}
