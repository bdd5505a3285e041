#pragma once

#include "contextdatabase/entity.h"

#include <QDateTime>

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
    /// From a row of ContextDatabase::find() (keys: lower-case column names).
    explicit Statistic(const QMap<QString, QVariant>& row)
        : Entity(EntityType_None)
    {
        assignFromRow(this, &staticMetaObject, row);
    }

    /// When the call took place; stored as ISO 8601 text with milliseconds (a local time without
    /// suffix, others with "Z" or their offset).
    QDateTime lastAccess() const { return m_data.lastAccess; }
    /// Sets when the call took place.
    void setLastAccess(const QDateTime& value) { m_data.lastAccess = value; }
    /// Whether the call is marked rejected (a find with an example's false selects the unmarked rows).
    bool rejected() const { return m_data.rejected; }
    /// Sets whether the call was rejected.
    void setRejected(bool value) { m_data.rejected = value; }

private:
    // The columns besides id: one member, so that copies cannot miss one.
    struct Data {
        QDateTime lastAccess;
        bool rejected = false;
    };
    Data m_data;
};
