/*
 * Answers a date that was set, or else the host's. A separate flag tells the two cases apart,
 * because an invalid date is itself a valid answer. Setters store under the lock and then announce
 * the change.
 */
#include "services/kombiinterfacecontroller.h"

#include <QMutex>

class KombiInterfaceControllerPrivate
{
public:
    bool dateSet = false; // guarded by dataMutex()
    QDate date;
};

KombiInterfaceController::KombiInterfaceController(QObject* parent)
    : QueryService(parent)
    , d(new KombiInterfaceControllerPrivate)
{
}

KombiInterfaceController::~KombiInterfaceController()
{
    stopDeliveries();
}

QDate KombiInterfaceController::currentDate() const
{
    record("currentDate");
    QMutexLocker locker(&dataMutex());
    return d->dateSet ? d->date : QDate::currentDate();
}

void KombiInterfaceController::setCurrentDate(const QDate& date)
{
    {
        QMutexLocker locker(&dataMutex());
        d->dateSet = true;
        d->date = date;
    }
    // The lock's block has ended, so a slot run inside this call can ask currentDate().
    deliver([this] { emit currentDateChanged(); });
}

void KombiInterfaceController::resetCurrentDate()
{
    {
        QMutexLocker locker(&dataMutex());
        d->dateSet = false;
        d->date = QDate();
    }
    deliver([this] { emit currentDateChanged(); });
}
