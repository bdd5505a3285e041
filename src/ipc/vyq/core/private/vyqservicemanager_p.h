#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/vyq/core/vyqservicemanager.h"

#include <QMutex>
#include <QWaitCondition>

#include <memory>

class CVyqConnection;

class KOVIPC_AUTOTEST_EXPORT VyqServiceManagerPrivate
{
public:
    explicit VyqServiceManagerPrivate(VyqServiceManager* owner);
    virtual ~VyqServiceManagerPrivate();

    static VyqServiceManagerPrivate* get(const VyqServiceManager* manager) { return manager->d.get(); }

    // How long stop() waits for a connection that does not stop: `attempts` rounds of two waits
    // of `waitMs` each (60 and 500 in the product). Tests shorten it; process-wide.
    static void setStopLimit(int attempts, int waitMs);
    static int stopAttempts();
    static int stopWaitMs();

    VyqServiceManager* q;
    std::unique_ptr<CVyqConnection> const connection;
    QMutex startMutex;
    QWaitCondition started;
};
