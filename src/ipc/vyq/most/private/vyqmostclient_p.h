#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/vyq/most/private/objectdestroyedwatcher_p.h"
#include "ipc/vyq/most/vyqmostclient.h"

#include <QHash>

class MostServiceRequests;
class MostServiceWorker;

class KOVIPC_AUTOTEST_EXPORT VyqMostClientPrivate
{
public:
    explicit VyqMostClientPrivate(VyqMostClient* client);

    static VyqMostClientPrivate* get(const VyqMostClient* client) { return client->d.get(); }

    // The service connection ended (the service went away or the connection was stopped):
    // connected controllers hear disconnected(), active devices deactivated(), pending removals
    // complete, and the client counts as unregistered.
    void connectionEnded();
    // The connection is about to be stopped: unregisters every controller and device (warning
    // them first) while registered; while the registration is asked but not answered, the service
    // holds nothing but the client, and that registration is withdrawn.
    void withdrawRegistration();

    void removeFromCache(AbstractMostDevice* device);
    void removeFromCache(AbstractMostController* controller);
    MostMessage addressed(const MostMessage& message, quint16 targetDeviceId) const;
    void deliverLocally(const MostMessage& message);

    VyqMostClient* q;
    // The worker (setService()) and its requests, which the worker hands over when it creates the
    // client: the client only asks, the worker calls the client, and neither reads the other's
    // private object.
    MostServiceWorker* worker = nullptr;
    MostServiceRequests* service = nullptr;
    quint32 clientId = 0;
    quint16 ownDeviceId = 0;
    qint32 registrationRequestId = 0;
    QHash<quint16, AbstractMostController*> controllersByKey;
    QHash<quint16, AbstractMostDevice*> devicesByKey;
    QHash<AbstractMostController*, quint16> controllerDeviceIds;
    QHash<AbstractMostDevice*, quint16> activeDevices;
    ObjectDestroyedWatcher controllerWatcher;
    ObjectDestroyedWatcher deviceWatcher;
};
