#pragma once

#include "contextdatabase/entity.h"

#include <QDateTime>

// One call of the phone number whose id it carries (data only).
// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
class KOVCONTEXTDATABASE_EXPORT Statistic : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("dataOnly", "true")
    Q_CLASSINFO("partition", "Statistics")
    Q_PROPERTY(qint64 id READ id WRITE setId)
    Q_PROPERTY(QDateTime lastAccess READ lastAccess WRITE setLastAccess)
    Q_PROPERTY(bool rejected READ rejected WRITE setRejected)

public:
    Statistic();
    // From a row of ContextDatabase::find.
    explicit Statistic(const QMap<QString, QVariant>& row)
        : Entity(EntityType_None)
    {
        assignFromRow(this, &staticMetaObject, row);
    }

    QDateTime lastAccess() const { return m_data.lastAccess; }
    void setLastAccess(const QDateTime& value) { m_data.lastAccess = value; }
    bool rejected() const { return m_data.rejected; }
    void setRejected(bool value) { m_data.rejected = value; }

private:
    // The columns besides id: one member, so that copies cannot miss one.
    struct Data {
        QDateTime lastAccess;
        bool rejected = false;
    };
    Data m_data;
};
