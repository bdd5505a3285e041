#pragma once

#include "contextdatabase/entity.h"

// An e-mail address.
// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
class KOVCONTEXTDATABASE_EXPORT Email : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Emails")
    Q_PROPERTY(qint64 id READ id WRITE setId)
    Q_PROPERTY(QString email READ email WRITE setEmail)

public:
    Email();
    Email(const Email& other);
    Email& operator=(const Email& other);

    QString email() const { return m_data.email; }
    void setEmail(const QString& value) { m_data.email = value; }

private:
    // The columns besides id: one member, so that copies cannot miss one.
    struct Data {
        QString email;
    };
    Data m_data;
};
