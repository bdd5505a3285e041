/*
 * Keeps one call list under dataMutex(): readers get a copy, and each change is announced after
 * the lock is released, so a slot may call calls() at once.
 */
#include "services/mobileofficecontroller.h"

#include <QMutexLocker>

MobileOfficeController::MobileOfficeController(QObject* parent)
    : QueryService(parent)
{
}

MobileOfficeController::~MobileOfficeController()
{
    // Stopped here because the delivered lambdas emit this class's own signal through this.
    stopDeliveries();
}

QList<::Call> MobileOfficeController::calls() const
{
    record("calls");
    QMutexLocker locker(&dataMutex());
    return m_calls;
}

void MobileOfficeController::setCalls(const QList<::Call>& calls)
{
    {
        QMutexLocker locker(&dataMutex());
        m_calls = calls;
    }
    deliver([this] { emit callsUpdated(); });
}

void MobileOfficeController::addCall(const ::Call& call)
{
    {
        QMutexLocker locker(&dataMutex());
        m_calls.append(call);
    }
    deliver([this] { emit callsUpdated(); });
}
