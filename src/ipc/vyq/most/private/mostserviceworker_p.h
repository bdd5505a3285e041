#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/vyq/most/mostserviceworker.h"
#include "ipc/vyq/most/private/mostservicerequests_p.h"
#include "ipc/vyq/most/private/vyqsmostserverproxy_p.h"

#include <QMutex>

class QThread;

class KOVIPC_AUTOTEST_EXPORT MostServiceWorkerPrivate
{
public:
    explicit MostServiceWorkerPrivate(MostServiceWorker* worker);

    static MostServiceWorkerPrivate* get(const MostServiceWorker* worker) { return worker->d.get(); }

    // How long terminate() waits for the connection thread after each stop (500 ms in the
    // product; tests shorten it). Process-wide.
    static void setStopWaitMs(int waitMs);
    static int stopWaitMs();

    MostServiceWorker* q;
    // Guards connection, proxy, client and stopRequested. Requests hold it while they use the
    // proxy, so the connection thread cannot free the proxy under them.
    mutable QMutex lock;
    VYQConnection* connection = nullptr;
    VYQSMOSTServerProxy* proxy = nullptr;
    VyqMostClient* client = nullptr;
    QThread* thread = nullptr;
    bool stopRequested = false; // a terminate() that came before the connection was published
    // What the client and the worker's request slots send; the client is handed this.
    MostServiceRequests requests;
};
