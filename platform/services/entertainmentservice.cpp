/*
 * Holds one mutex-guarded flag: the getter journals the call and reads it, the setter stores it
 * and then passes the change signal to deliver().
 */
#include "services/entertainmentservice.h"

#include <QMutex>

class EntertainmentServicePrivate
{
public:
    bool anyDeviceInInitialization = false; // guarded by dataMutex()
};

EntertainmentService::EntertainmentService(QObject* parent)
    : QueryService(parent)
    , d(new EntertainmentServicePrivate)
{
}

EntertainmentService::~EntertainmentService()
{
    // Must run here, because d is destroyed before the base class destructor starts.
    stopDeliveries();
}

bool EntertainmentService::isAnyDeviceInInitialization() const
{
    record("isAnyDeviceInInitialization");
    QMutexLocker locker(&dataMutex());
    return d->anyDeviceInInitialization;
}

void EntertainmentService::setAnyDeviceInInitialization(bool initializing)
{
    {
        QMutexLocker locker(&dataMutex());
        d->anyDeviceInInitialization = initializing;
    }
    // Called after the inner scope has released the mutex, so a slot may read the flag; setting an
    // unchanged value also gets here.
    deliver([this] { emit devicesInitializationChanged(); });
}
