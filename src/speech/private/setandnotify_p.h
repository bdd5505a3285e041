#pragma once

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

} // namespace Kov
