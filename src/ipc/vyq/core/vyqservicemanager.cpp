/*
 * Runs one middleware connection in a thread of its own and controls that thread's life. start()
 * returns only after run() has signalled through a mutex and a wait condition; run() then enters
 * the connection. stop() tells the connection to stop from the caller's thread, waits in limited
 * rounds and ends the process if the thread still runs.
 */
#include "ipc/vyq/core/vyqservicemanager.h"
#include "ipc/vyq/core/private/vyqservicemanager_p.h"

#include "core/kovglobalinstance.h"

#include "vyq/cvyqconnection.h"
#include "ipc/private/logging_p.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>

namespace {

QAtomicInt s_stopAttempts(60);
QAtomicInt s_stopWaitMs(500);

} // namespace

VyqServiceManagerPrivate::VyqServiceManagerPrivate(VyqServiceManager* owner)
    : q(owner)
    , connection(new CVyqConnection)
{
}

// Defined here because deleting the connection needs the complete CVyqConnection type.
VyqServiceManagerPrivate::~VyqServiceManagerPrivate() = default;

void VyqServiceManagerPrivate::setStopLimit(int attempts, int waitMs)
{
    // Relaxed order is enough, as no other data depends on these numbers. The two stores are
    // separate, so a reader in between sees one new and one old value.
    s_stopAttempts.storeRelaxed(attempts);
    s_stopWaitMs.storeRelaxed(waitMs);
}

int VyqServiceManagerPrivate::stopAttempts() { return s_stopAttempts.loadRelaxed(); }
int VyqServiceManagerPrivate::stopWaitMs() { return s_stopWaitMs.loadRelaxed(); }

VyqServiceManager* VyqServiceManager::instance()
{
    return Singleton<VyqServiceManager>::instance("VyqServiceManager");
}

VyqServiceManager::VyqServiceManager()
    : QThread(nullptr)
    , d(new VyqServiceManagerPrivate(this))
{
    setObjectName(QStringLiteral("VyqService.Thread"));
}

VyqServiceManager::~VyqServiceManager()
{
    // A QThread must not be destroyed while its thread runs.
    stop();
}

void VyqServiceManager::start()
{
    if (isRunning())
        return;
    // Locked before the thread starts, so that run() blocks until the wait releases the mutex.
    // Otherwise the only wake-up could be missed and start() would hang.
    QMutexLocker locker(&d->startMutex);
    QThread::start(QThread::InheritPriority);
    // run() signals under the same mutex, so the wake-up cannot come before this wait.
    d->started.wait(&d->startMutex);
}

void VyqServiceManager::run()
{
    d->startMutex.lock();
    // Signalled before the connection starts, so a return from start() does not mean that the
    // connection is up.
    d->started.wakeAll();
    d->startMutex.unlock();

    d->connection->start();

    QCoreApplication::processEvents();
}

void VyqServiceManager::stop()
{
    if (!isRunning())
        return;
    d->connection->stop(0);
    if (!isRunning())
        return;

    // A negative setting would become a huge unsigned number, in effect an endless wait, hence the
    // lower limit of 0.
    const unsigned long waitMs = static_cast<unsigned long>(qMax(0, VyqServiceManagerPrivate::stopWaitMs()));
    int counter = VyqServiceManagerPrivate::stopAttempts();
    while (!wait(waitMs) && counter > 0) {
        d->connection->stop(0);
        if (!wait(waitMs)) {
            // At the default setting a round takes one second, so the counter reads roughly as
            // seconds left.
            qCWarning(lcKovIpc) << Q_FUNC_INFO << "Thread could not be terminated. Waiting for" << counter
                       << "seconds before termination.";
        }
        --counter;
    }
    if (isRunning())
        QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC, lcKovIpc().categoryName())
            .fatal("%s Thread could not be terminated after 60 seconds! Aborting...", Q_FUNC_INFO);
}

void VyqServiceManager::add(CVyqServer& server) { d->connection->add(server); }
void VyqServiceManager::remove(CVyqServer& server) { d->connection->remove(server); }
void VyqServiceManager::add(CVyqClient& client) { d->connection->add(client); }
void VyqServiceManager::remove(CVyqClient& client) { d->connection->remove(client); }
