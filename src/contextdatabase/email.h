#pragma once

#include "contextdatabase/entity.h"

class EmailPrivate;

/// An e-mail address (type EntityType_Email, table Emails).
/// Created and owned by its user (a copy is a new object); used like any QObject, in one thread at a time.
/// \ingroup kov_contextdatabase
class KOVCONTEXTDATABASE_EXPORT Email : public Entity
{
    Q_OBJECT
    Q_CLASSINFO("partition", "Emails")
    /// Column Id of table Emails: the key of the address's Entities row; 0 while not stored.
    Q_PROPERTY(qint64 id READ id WRITE setId)
    /// Column Email: the address text; must not be empty to store.
    Q_PROPERTY(QString email READ email WRITE setEmail)

public:
    /// Id 0, type EntityType_Email, no address.
    Email();
    /// A fresh object with the id and address of `other` and type EntityType_Email.
    Email(const Email& other);
    /// Copies id, type and address; object identity, parent and name stay.
    Email& operator=(const Email& other);

    /// The address text; a stored Email needs one that is not empty.
    QString email() const;
    /// Sets the address text.
    void setEmail(const QString& value);

private:
    friend class EmailPrivate;
    EmailPrivate* const d;
};
