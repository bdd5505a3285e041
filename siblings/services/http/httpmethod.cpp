/*
 * Maps request methods to their names and back, with the switch in spelling() as the one table for
 * both directions.
 */
#include "services/http/httpmethod.h"

namespace HttpMethod {

QByteArray spelling(Type type)
{
    switch (type) {
    case Get:
        return QByteArrayLiteral("GET");
    case Post:
        return QByteArrayLiteral("POST");
    case Put:
        return QByteArrayLiteral("PUT");
    case Delete:
        return QByteArrayLiteral("DELETE");
    case Head:
        return QByteArrayLiteral("HEAD");
    case Invalid:
        break;
    }
    return QByteArray();
}

Type fromName(const QByteArray& text)
{
    // A new method must be added to this list as well as to the switch, or its name gives Invalid.
    for (Type type : {Get, Post, Put, Delete, Head}) {
        if (spelling(type) == text)
            return type;
    }
    return Invalid;
}

} // namespace HttpMethod
