// The middleware's result code, as services built on it report a failed call. Include as
// "vyq/vyqresulttype.h". Plain C++; with Qt Core in the including target the type is also
// declared as a Qt meta type (register it with qRegisterMetaType<VYQ::ResultType>("VYQ::ResultType")
// before queueing it).
#ifndef VYQRESULTTYPE_H
#define VYQRESULTTYPE_H

namespace VYQ {

enum ResultType {
    RESULT_OK = 0,
    RESULT_FAILED = 1,        // the service carried the call out and reported a failure
    RESULT_TIMEOUT = 2,       // no answer in time
    RESULT_NOT_CONNECTED = 3, // the service was not reachable
    RESULT_INVALID_ARGUMENT = 4,
    RESULT_REJECTED = 5       // the service does not know the call
};

} // namespace VYQ

#if defined(QT_CORE_LIB)
#include <QMetaType>
Q_DECLARE_METATYPE(VYQ::ResultType)
#endif

#endif // VYQRESULTTYPE_H
