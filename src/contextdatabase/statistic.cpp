/*
 * Keeps the values of one call record in a private object shared with the Entity base. Each
 * constructor hands a new StatisticPrivate to Entity and fetches it back as `d`, through which the
 * accessors read and write.
 */
#include "contextdatabase/statistic.h"
#include "contextdatabase/private/statistic_p.h"

Statistic::Statistic()
    : Entity(*new StatisticPrivate(EntityType_None))
    , d(static_cast<StatisticPrivate*>(EntityPrivate::get(this)))
{
}

Statistic::Statistic(const Statistic& other)
    : Entity(*new StatisticPrivate(*other.d))
    , d(static_cast<StatisticPrivate*>(EntityPrivate::get(this)))
{
}

Statistic& Statistic::operator=(const Statistic& other)
{
    *d = *other.d;
    return *this;
}

Statistic::Statistic(const QMap<QString, QVariant>& row)
    : Entity(*new StatisticPrivate(EntityType_None))
    , d(static_cast<StatisticPrivate*>(EntityPrivate::get(this)))
{
    // Runs in the body because a setter needs `d` in place.
    assignFromRow(this, &staticMetaObject, row);
}

QDateTime Statistic::lastAccess() const
{
    return d->lastAccess;
}

bool Statistic::rejected() const
{
    return d->rejected;
}

void Statistic::setLastAccess(const QDateTime& value)
{
    d->lastAccess = value;
}

void Statistic::setRejected(bool value)
{
    d->rejected = value;
}
