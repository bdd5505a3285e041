#pragma once

#include "core/private/sentence_p.h"
#include "speech/private/logging_p.h"

#include <QDebug>
#include <QPointer>
#include <QString>

namespace Kov {

// The setter of a property with a change signal: stores the new value and, when it differs from
// the old one, emits the signal on the public object (if there is one yet). True when it changed.
template <typename Value, typename Object>
bool setAndNotify(Value& field, const Value& value, Object* object, void (Object::*changed)())
{
    if (field == value)
        return false;
    field = value;
    if (object)
        (object->*changed)();
    return true;
}

// Tells of a failure the way the vocabularies do: the reason as a sentence, logged once (the one
// message of the fault: a recognizer that relays it adds none), stored in the object's
// errorString property, then error(kind) unless a handler of the property's change deleted it.
template <typename Object, typename Error>
void reportFailure(Object* object, QString& errorString, Error kind, const QString& why)
{
    const QPointer<Object> alive(object);
    const QString text = Kov::sentence(why);
    qCWarning(lcKovSpeech).noquote() << text;
    setAndNotify(errorString, text, object, &Object::errorStringChanged);
    if (alive)
        emit object->error(kind);
}

} // namespace Kov
