/*
 * Answers station queries from a list that is replaced as a whole. Each find method journals the
 * call first, then scans the list under the base's data lock and returns copies of the matches. A
 * change is announced through deliver(), so the base's settings decide when and in which thread
 * the signal is emitted.
 */
#include "services/radioservice.h"

#include <QMutex>

class RadioServicePrivate
{
public:
    QList<RadioStation> stations; // guarded by dataMutex()
};

RadioService::RadioService(QObject* parent)
    : QueryService(parent)
    , d(new RadioServicePrivate)
{
}

RadioService::~RadioService()
{
    // Must come before d is released, since a slot run by a late delivery may still read the
    // stations.
    stopDeliveries();
}

QList<RadioStation> RadioService::findByName(const QString& name) const
{
    record("findByName", {name});
    QList<RadioStation> found;
    if (name.isEmpty())
        return found;
    QMutexLocker locker(&dataMutex());
    for (const RadioStation& station : qAsConst(d->stations)) {
        if (station.name.compare(name, Qt::CaseInsensitive) == 0)
            found.append(station);
    }
    return found;
}

QList<RadioStation> RadioService::findByGenre(RadioStation::Genre genre) const
{
    record("findByGenre", {int(genre)});
    QList<RadioStation> found;
    if (genre == RadioStation::Genre_NotSet)
        return found;
    QMutexLocker locker(&dataMutex());
    for (const RadioStation& station : qAsConst(d->stations)) {
        if (station.genres.contains(genre))
            found.append(station);
    }
    return found;
}

void RadioService::setStations(const QList<RadioStation>& stations)
{
    {
        QMutexLocker locker(&dataMutex());
        d->stations = stations;
    }
    // Outside the lock: a synchronous slot may call stations(), which would deadlock on the
    // non-recursive mutex.
    deliver([this] { emit stationsChanged(); });
}

QList<RadioStation> RadioService::stations() const
{
    QMutexLocker locker(&dataMutex());
    return d->stations;
}
