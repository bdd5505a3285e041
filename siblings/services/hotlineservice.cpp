/*
 * Answers hotline look-ups by scanning one list under dataMutex(), and replaces that list whole
 * before announcing the change.
 */
#include "services/hotlineservice.h"

#include <QMutexLocker>

HotlineService::HotlineService(QObject* parent)
    : QueryService(parent)
{
}

HotlineService::~HotlineService()
{
    stopDeliveries();
}

bool HotlineService::isValidContactId(quint16 id) const
{
    record("isValidContactId", {id});
    QMutexLocker locker(&dataMutex());
    for (const PimContact& hotline : m_hotlines) {
        // Id 0 stands for "no contact", so it never matches, even if a stored hotline carries it.
        if (hotline.id() == id && id != 0)
            return true;
    }
    return false;
}

PimContact HotlineService::contactById(quint16 id) const
{
    record("contactById", {id});
    QMutexLocker locker(&dataMutex());
    for (const PimContact& hotline : m_hotlines) {
        if (hotline.id() == id && id != 0)
            return hotline;
    }
    return PimContact();
}

void HotlineService::setHotlines(const QList<PimContact>& hotlines)
{
    {
        QMutexLocker locker(&dataMutex());
        m_hotlines = hotlines;
    }
    // The inner scope has released the mutex by now, so it is not held during delivery.
    deliver([this] { emit hotlinesChanged(); });
}
