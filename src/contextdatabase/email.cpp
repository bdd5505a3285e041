/*
 * Keeps the address text in a private object that the constructors create and the Entity base
 * owns, while `d` points to the same object with its own type.
 */
#include "contextdatabase/email.h"
#include "contextdatabase/private/email_p.h"

Email::Email()
    : Entity(*new EmailPrivate(EntityType_Email))
    , d(static_cast<EmailPrivate*>(EntityPrivate::get(this)))
{
}

Email::Email(const Email& other)
    : Entity(*new EmailPrivate(*other.d))
    , d(static_cast<EmailPrivate*>(EntityPrivate::get(this)))
{
    // The cloned private object carries the source's type, which setType() may have changed.
    d->type = EntityType_Email;
}

Email& Email::operator=(const Email& other)
{
    *d = *other.d;
    return *this;
}

QString Email::email() const
{
    return d->email;
}

void Email::setEmail(const QString& value)
{
    d->email = value;
}
