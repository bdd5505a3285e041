#pragma once

#include "ipc/kovipc_export.h"
#include "ipc/most/abstractmosteventfilter.h"
#include "ipc/most/senderhandle.h"

#include <QByteArray>
#include <QGenericArgument>
#include <QHash>
#include <QMap>
#include <QMetaMethod>
#include <QPair>

#include <optional>

class MostDataStream;

// MOST error codes of an error reply.
enum class MostError : quint8 {
    OperationNotAvailable = 0x04, // operation type not accepted, member missing, call failed
    ParameterLength = 0x05,       // payload longer than the member's parameters
};

struct MostPropertyDescriptor
{
    QByteArray name;
    bool notifiable = false;
};

struct MostMethodDescriptor
{
    QByteArray name;
    bool ack = false;
    SenderHandle counter; // `handle` numbers the calls of an acknowledged method
};

// The caller's bus address where the member takes one: requests reaching a device carry it,
// replies reaching a controller do not. Kept apart from its value, since 0 is an address too.
using MostClientId = std::optional<quint16>;

class KOVIPC_AUTOTEST_EXPORT AbstractMostEventFilterPrivate
{
public:
    explicit AbstractMostEventFilterPrivate(AbstractMostEventFilter* filter);
    virtual ~AbstractMostEventFilterPrivate();

    static AbstractMostEventFilterPrivate* get(const AbstractMostEventFilter* filter)
    {
        return filter->d.get();
    }

    virtual void sendMessageProcessingError(MostError error, MostClientId clientId,
                                            quint16 functionId, quint8 opType,
                                            const QByteArray& payload);
    virtual void processPropertyMessage(MostClientId clientId, quint16 functionId, quint8 opType,
                                        const QByteArray& payload);
    virtual void processMethodMessage(MostClientId clientId, quint16 functionId, quint8 opType,
                                      const QByteArray& payload);

    // Decodes the payload into the member's parameters and calls it (directly in the filter's
    // thread, queued otherwise). On failure `error` says what a peer is to be told.
    bool invokeMethod(MostClientId clientId, const QByteArray& payload, const QByteArray& memberName,
                      QMetaMethod::MethodType kind, MostError& error);

    // Writes the arguments up to the first one without a value, each by its type name.
    static void writeArgumentStream(MostDataStream& stream, const QGenericArgument* arguments,
                                    int count);
    // Writes every value of a typed call, each by its type.
    static void writeTypedArguments(MostDataStream& stream, const MostTypedArgument* arguments,
                                    int count);

    static QByteArray slotifyName(const QByteArray& prefix, const QByteArray& name);
    static QByteArray signalifyName(const QByteArray& name, const QByteArray& suffix);

    AbstractMostEventFilter* q;
    quint8 functionBlockId = 0;
    quint8 instanceId = 0;
    quint16 functionBlockKey = 0;
    QMap<quint16, MostPropertyDescriptor> properties;
    QMap<quint16, MostMethodDescriptor> methods;
    bool active = false;
    QHash<QPair<QByteArray, int>, int> memberCache; // (name, kind) -> meta-method index
};
