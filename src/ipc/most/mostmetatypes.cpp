// Meta types and stream operators of the payload types, registered when the library loads so
// that the dispatch can decode them and queued calls can carry them.
#include "ipc/most/abstractmostcontroller.h"
#include "ipc/most/abstractmostdevice.h"
#include "ipc/most/functionidlist.h"
#include "ipc/most/mostbytestream.h"
#include "ipc/most/mostdatastream.h"
#include "ipc/most/mostmessage.h"
#include "ipc/most/senderhandle.h"
#include "core/private/qtcompat_p.h"

#include <QMetaType>

namespace {

template <typename T>
void registerStreamable(const char* name, bool allowedEmptyAtEnd)
{
    MostDataStream::registerStreamOperators(qRegisterMetaType<T>(name),
                                            &MostDataStreamHelper<T>::Read,
                                            &MostDataStreamHelper<T>::Write, allowedEmptyAtEnd);
}

void registerMostMetaTypes()
{
    qRegisterMetaType<MostMessage>("MostMessage");
    registerStreamable<FunctionIdList>("FunctionIdList", false);
    registerStreamable<SenderHandle>("SenderHandle", false);
    // Lets variants holding these values compare equal (queued arguments, signal spies).
    Kov::QtCompat::registerEqualsComparator<FunctionIdList>();
    Kov::QtCompat::registerEqualsComparator<SenderHandle>();
    qRegisterMetaType<AbstractMostController*>("AbstractMostController*");
    qRegisterMetaType<const AbstractMostController*>("const AbstractMostController*");
    qRegisterMetaType<AbstractMostDevice*>("AbstractMostDevice*");
    qRegisterMetaType<const AbstractMostDevice*>("const AbstractMostDevice*");
    registerStreamable<MostShortByteStream>("MostShortByteStream", false);
    // A trailing list may be missing: it reads as empty.
    registerStreamable<QList<quint16>>("QList<quint16>", true);
    Kov::QtCompat::registerEqualsComparator<QList<quint16>>();
}

} // namespace

Q_CONSTRUCTOR_FUNCTION(registerMostMetaTypes)
