#pragma once

#include "contextdatabase/entity.h"

#include <QDateTime>

class StatisticPrivate;

/// One call of the phone number whose id it carries (data only, table Statistics).
///
/// Its type is always 0. A stored call needs a valid lastAccess (an invalid one is stored as SQL
/// null, which the table refuses); id and lastAccess together are the row's key.
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT Statistic : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("dataOnly", "true")
    Q_CLASSINFO("partition", "Statistics")
    /// Column Id of table Statistics: the phone number's entity id the call belongs to.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column LastAccess: when the call took place; with id the row's key, must be valid to store.
    Q_PROPERTY(QDateTime lastAccess READ lastAccess WRITE setLastAccess)
    /// Column Rejected: whether the call is marked rejected.
    Q_PROPERTY(bool rejected READ rejected WRITE setRejected)

public:
    /// Id 0, invalid lastAccess, not rejected.
    Statistic();
    /// A fresh object with the id, type and every column of `other`.
    Statistic(const Statistic& other);
    /// Copies id, type and every column; object identity, parent and name stay.
    Statistic& operator=(const Statistic& other);
    /// From a row of ContextDatabase::find() (keys: lower-case column names).
    explicit Statistic(const QMap<QString, QVariant>& row);

    /// When the call took place; stored as ISO 8601 text with milliseconds (a local time without
    /// suffix, others with "Z" or their offset).
    QDateTime lastAccess() const;
    /// Sets when the call took place.
    void setLastAccess(const QDateTime& value);
    /// Whether the call is marked rejected (a find with an example's false selects the unmarked rows).
    bool rejected() const;
    /// Sets whether the call was rejected.
    void setRejected(bool value);

private:
    friend class StatisticPrivate;
    StatisticPrivate* const d;
};
