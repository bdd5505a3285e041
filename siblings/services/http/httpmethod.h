// The request methods of the HTTP client, in our stand-in for libKovServices. Include as
// "services/http/httpmethod.h".
#pragma once

#include "services/kovservices_export.h"

#include <QByteArray>

namespace HttpMethod {

enum Type {
    Invalid = 0,
    Get = 1,
    Post = 2,
    Put = 3,
    Delete = 4,
    Head = 5
};

// "GET", "POST", ...; empty for Invalid.
KOVSERVICES_EXPORT QByteArray spelling(Type type);
// The type of a method name (exact, upper case); Invalid when unknown.
KOVSERVICES_EXPORT Type fromName(const QByteArray& name);

} // namespace HttpMethod
